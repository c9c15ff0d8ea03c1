// The store's schedules and the scheduler's reports of its events.
#include <sqlite3.h>

#include "stmt.h"
#include "store.h"

namespace zqs {

// Replaces the node's whole list in one batch, so an empty list removes its schedules and still
// returns 0. A failed delete or insert stops the work and rolls the batch back.
int Store::putSchedules(const std::string& node, const std::vector<ScheduleSetup>& list) {
  if (!beginBatch()) return -1;
  bool ok = Stmt(db_, "DELETE FROM schedules WHERE node=?1").bind(1, node).run();
  // The index goes into seq, which is what schedules() sorts by; the names play no part in the
  // order.
  for (std::size_t i = 0; ok && i < list.size(); i++) {
    const ScheduleSetup& s = list[i];
    Stmt st(db_,
            "INSERT INTO schedules(node, seq, name, description, minutes, action, options, objects, number, "
            "first_count, first_unit, second_count, second_unit, day_of_week, date) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    st.bind(1, node).bind(2, static_cast<std::int64_t>(i)).bind(3, s.name).bind(4, s.description);
    st.bind(5, s.minutes).bind(6, s.action).bind(7, s.options).bind(8, s.objects).bind(9, s.number);
    st.bind(10, s.firstCount).bind(11, s.firstUnit).bind(12, s.secondCount).bind(13, s.secondUnit);
    // storedDate() makes the column's form of the date, and schedules() turns it back with
    // loadedDate(); the two must stay a pair.
    ok = st.bind(14, s.dayOfWeek).bind(15, storedDate(s.date)).run();
  }
  if (!ok) {
    fail("schedules");
    rollbackBatch();
    return -1;
  }
  return commitBatch() ? 0 : -1;
}

// The column numbers below follow this SELECT list, so a column added in the middle shifts all the
// reads after it.
std::vector<ScheduleSetup> Store::schedules(const std::string& node) {
  std::vector<ScheduleSetup> list;
  Stmt q(db_,
         "SELECT name, description, minutes, action, options, objects, number, first_count, first_unit, "
         "second_count, second_unit, day_of_week, date FROM schedules WHERE node=?1 ORDER BY seq");
  for (q.bind(1, node); q.step() == SQLITE_ROW;) {
    ScheduleSetup s;
    s.node = node;
    s.name = q.text(0);
    s.description = q.text(1);
    s.minutes = static_cast<std::uint32_t>(q.int64(2));
    s.action = static_cast<std::uint32_t>(q.int64(3));
    s.options = q.text(4);
    s.objects = q.text(5);
    s.number = static_cast<std::uint16_t>(q.int64(6));
    // The counts, the units and the day of the week are read as signed, unlike minutes, action and
    // number, so negative values keep their sign.
    s.firstCount = static_cast<std::int32_t>(q.int64(7));
    s.firstUnit = static_cast<std::int32_t>(q.int64(8));
    s.secondCount = static_cast<std::int32_t>(q.int64(9));
    s.secondUnit = static_cast<std::int32_t>(q.int64(10));
    s.dayOfWeek = static_cast<std::int32_t>(q.int64(11));
    s.date = loadedDate(q.text(12));
    list.push_back(std::move(s));
  }
  return list;
}

// Adds a row for each report and replaces none, so a start and its later result stand side by
// side. A negative session writes nothing.
void Store::putSchedReport(std::int64_t session, const SchedReport& r) {
  if (session < 0) return;
  Stmt st(db_,
          "INSERT INTO sched_reports(session, kind, node, event, start, flag, result, reply) "
          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  // The presence of a result decides the kind, not its value: a result of 0 is still stored as
  // "result".
  st.bind(1, session).bind(2, std::string(r.result ? "result" : "start")).bind(3, r.node).bind(4, r.event);
  st.bind(5, storedDate(r.start));
  // NULL keeps a flag that was not reported apart from one reported as 0; the result below is
  // treated alike.
  if (r.flag)
    st.bind(6, *r.flag);
  else
    st.bindNull(6);
  if (r.result)
    st.bind(7, *r.result);
  else
    st.bindNull(7);
  if (!st.bind(8, r.reply).run()) fail("schedule report");
}

// Looks through the reports of all sessions, and a start report alone does not count. NOCASE folds
// only the ASCII letters, so "node1" matches "NODE1".
bool Store::resultReported(const std::string& node, const std::string& event) {
  Stmt q(db_,
         "SELECT 1 FROM sched_reports WHERE kind='result' AND node=?1 COLLATE NOCASE AND event=?2 COLLATE NOCASE "
         "LIMIT 1");
  return q.bind(1, node).bind(2, event).step() == SQLITE_ROW;
}

}  // namespace zqs

// What the tests of the server trees and the archive options share: an
// option object for node NODE1 on 127.0.0.1 without a stored password, a
// session of it signed on to a server's port, and the attribute records of
// the objects they store.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "attrib.h"
#include "optobject.h"
#include "session.h"
#include "signon.h"

namespace servertest {

// A plain file or directory of this client's form.
inline Attrib objAttrib(bool dir, uint64_t inode = 0) {
  Attrib a{};
  a.platform = ATTR_PLATFORM_CODE;
  a.layout = 1;
  a.size = pkMake64(dir ? 0 : 100);
  a.typeFlags = (dir ? ATTR_KIND_DIR : ATTR_KIND_FILE) | ATTR_SUB_PLAIN | ATTR_TYPE_KNOWN;
  a.dep.version = 2;
  a.dep.inode = inode;
  a.dep.mode = dir ? 040755 : 0100644;
  return a;
}

// Its record as it travels.
inline std::vector<unsigned char> wireRecord(bool dir, uint64_t inode = 0) {
  Attrib a = objAttrib(dir, inode);
  std::vector<unsigned char> rec(ATTR_WIRE_SIZE);
  AttribToNet(rec.data(), &a);
  AttribDepToNetDep(rec.data() + ATTR_WIRE_GENERIC, &a.dep);
  return rec;
}

// The process's option object (optionObjectP) for NODE1; delete it with
// delete_optionObject and clear optionObjectP.
inline optionObject* newTestOptions() {
  optionObject* opt = new_optionObject(ctGUIBackup, nullptr);
  if (!opt) return nullptr;
  optionObjectP = opt;
  clientOptions* o = optGetOptionP(opt);
  std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
  std::snprintf(o->machineName, sizeof o->machineName, "NODE1");
  o->commMethod = 1;
  o->passwordAccess = 0;
  return opt;
}

// A session signed on to port with the node's password "secret99".
inline void signOn(optionObject* opt, int port, Sess_o** out) {
  optGetOptionP(opt)->tcpPortNum = port;
  Sess_o* s = new_SessionObject(optGetOptionP(opt));
  *out = s;
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(scFillStartUpFromOptions(s), 0);
  ASSERT_EQ(s->sessInit(s), 0);
  s->sessSetPassword(s, "secret99");
  ASSERT_EQ(OpenSess(s), 0);
}

// Signs off, ends and frees a session, in whatever state it is.
inline void endSession(Sess_o* s) {
  if (!s) return;
  if (s->sessIsSignedOn(s) || s->sessIsOpened(s)) s->sessClose(s);
  if (!s->sessIsUninit(s)) s->sessTerminate(s);
  delete_SessionObject(s);
}

}  // namespace servertest

// Whose objects a process may change.
//
// A process without privileges acts for one owner: the session's owner,
// or else its own login name. It sends, gets, updates and deletes that
// owner's objects only. The super-user without a session owner acts for
// any owner, and nothing is checked for it.
//
// A delete names its object by identifier (archive) or by name (backup)
// and runs inside the caller's transaction, where no query can ask the
// server whose the object is. So the library keeps a book of the owners
// of the objects that this handle's queries listed, and such a process
// may delete only what a query listed as its own owner's: an object of
// another owner, or one no query listed, is refused with 2019. Backup
// versions are booked by name while active only, as a delete takes the
// active version of its name. The book lives as long as the handle.
#pragma once

#include <cstdint>

#include "zqvapi.h"

struct ApiAnchor;
struct ApiOwnerBook;

extern "C" {

// The owner the process acts for, into out (ZQV_NAME_SIZE bytes); empty
// when it may act for any owner.
void apiActingOwner(ApiAnchor* anchor, char* out);

// The owner field of an object to be stored or updated (ZQV_NAME_SIZE
// bytes): an empty one takes the owner the process acts for; 0, or 2019
// for another owner than that one.
int apiClaimOwner(ApiAnchor* anchor, char* owner);

// The handle's book, made on first use, into *book: 0; none (and 0) when
// the process acts for any owner, which needs no book; 102.
int apiOwnerBookFor(ApiAnchor* anchor, ApiOwnerBook** book);
// Frees the handle's book.
void apiFreeOwnerBook(ApiAnchor* anchor);

// Books the owner of an archive copy, or of the active backup version of
// a name (a type of 0xFF when the listing did not say which): 0 or 102.
int apiBookArchive(ApiOwnerBook* book, zqUint64_t id, const char* owner);
int apiBookBackup(ApiOwnerBook* book, uint32_t fsID, uint8_t objType, const char* hl, const char* ll,
                  const char* owner);

// 0 when the process may delete the object, else 2019 (traced); 102.
int apiMayDeleteArchive(ApiAnchor* anchor, zqUint64_t id);
int apiMayDeleteBackup(ApiAnchor* anchor, uint32_t fsID, uint8_t objType, const char* hl, const char* ll);

}

// The login callback: the session layer never talks to the user; when it
// needs a node name, a password or registration data, or has a sign-on
// notice, it calls gsLoginCallback(type, record), which every program
// supplies under that name. The record is zeroed by the caller before the
// fields of its type are set and is valid only during the call. Text
// buffers are terminated; a capacity counts the characters a buffer holds
// without its terminator. The record carries pointers, so it is a typed
// structure with one member per call type.
#pragma once

#include <cstdint>

#include "date.h"

struct Sess_o;

enum loginType_t : unsigned {
  LOGIN_TYPE_LOGIN = 1,             // before the first connection
  LOGIN_TYPE_PASSWORD_EXPIRED = 2,  // the server refused the password as expired
  LOGIN_TYPE_PASSWORD_PROMPT = 3,   // the session has no password
  LOGIN_TYPE_NEW_PASSWORD = 4,      // the user asked to change the password
  LOGIN_TYPE_REGISTRATION = 5,      // the server does not know the node
  LOGIN_TYPE_REASON = 6,            // a notice; nothing is asked
  LOGIN_TYPE_SUCCESS = 7,           // signed on
  LOGIN_TYPE_CONNECTION_INFO = 8,
};

// Reasons of type 6.
enum loginReason_t : uint16_t {
  LOGIN_REASON_NO_REGISTRATION = 1,  // the process may not use the password file
  LOGIN_REASON_REGISTRATION_FAILED = 2,
  LOGIN_REASON_CHANGE_FAILED = 4,
  LOGIN_REASON_CHANGED = 5,
  LOGIN_REASON_CHANGED_NO_AUTH = 6,  // changed while the server does not authenticate
  LOGIN_REASON_CONNECTING = 7,       // the first connection attempt of a sign-on
  LOGIN_REASON_REJECTED = 10,        // the server rejected the password
  LOGIN_REASON_MAY_NOT_CHANGE = 13,  // no password-file access and no virtual node name
  LOGIN_REASON_FILE_NOT_WRITTEN = 14,
};

constexpr uint16_t LOGIN_TEXT_CAPACITY = 64;
constexpr uint16_t LOGIN_CONTACT_CAPACITY = 255;

struct loginLogin_t {         // type 1
  char* nodeName;             // the option block's NODENAME buffer; may be filled
  uint16_t nodeNameCapacity;  // 64
  char* password;             // a copy of PASSWORD; may be filled
  uint16_t passwordCapacity;  // 64
  int32_t mayAskPassword;     // 1 with PASSWORDACCESS prompt, 0 when generated
  void* clientUse;
};

struct loginExpired_t {  // type 2; no values for the interface library
  const char* nodeName;
  char* password;        // the current password
  char* newPassword;     // to be filled
  uint16_t capacity;     // of both: 64
};

struct loginPrompt_t {  // type 3
  const char* nodeName;
  char* password;       // the session's password field, to be filled
  uint16_t capacity;    // 64
  void* clientUse;
};

struct loginNewPassword_t {  // type 4
  const char* nodeName;
  char* password;            // the current password, or empty to be filled
  char* newPassword;         // the new one, or empty to be filled
  uint16_t capacity;         // of both: 64
};

struct loginRegistration_t {  // type 5
  // For an administrative session this is a 65-byte buffer of the caller's
  // that the program may fill with another name to try (64 characters).
  const char* nodeName;
  char* password;             // the new node's password, to be filled
  uint16_t passwordCapacity;  // 64
  char* contact;              // contact information to be filled, or none
  uint16_t contactCapacity;   // 255, or 0 without a buffer
};

struct loginReason_s {  // type 6
  const char* nodeName;  // or none
  uint16_t reason;
  const char* path;      // reason 14: the password file's path
};

struct loginSuccess_t {  // type 7
  int32_t one;           // 1
  const char* serverName;
  const char* serverType;
  uint16_t version, release, level, sublevel;
  uint8_t compression;   // field 20
  nfDate serverDate;
  nfDate authResultDate;
};

struct loginConnectionInfo_t {  // type 8
  const char* serverName;       // "NOT CONNECTED" when not signed on
  const char* serverType;       // this and the next four are empty then
  const char* levelText;
  const char* dateText;
  const char* backDeleteText;
  const char* archDeleteText;
  const char* nodeName;
  const char* owner;
  const char* queryNode;
  const char* queryOwner;
};

struct loginStruct_t {
  union {
    loginLogin_t login;
    loginExpired_t expired;
    loginPrompt_t prompt;
    loginNewPassword_t newPassword;
    loginRegistration_t registration;
    loginReason_s reason;
    loginSuccess_t success;
    loginConnectionInfo_t info;
  };
};

extern "C" {

// Every program supplies exactly one.
int gsLoginCallback(unsigned type, loginStruct_t* record);

// Reports the connection to the program (type 8) and returns its answer.
int ConnectionInfo(Sess_o* session);

// 0 when text ends within capacity + 1 bytes; a callback that filled a
// buffer past its capacity is refused with 113.
int loginCheckText(const char* text, uint16_t capacity);

}

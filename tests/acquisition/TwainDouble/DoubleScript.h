#pragma once
// The script that the scripted source manager plays: its sources, what each enable of a
// source does, the answers of the selection dialog and forced answers to single calls.
//
// One directive per line; '#' starts a comment line, blank lines are ignored, leading
// spaces too. Names of groups, data types, messages, return and condition codes are the
// TWAIN names without their prefix (CONTROL, IDENTITY, OPENDS, FAILURE, SEQERROR) or
// numbers.
//
//   source NAME                 a source (NAME is the rest of the line); the enable
//                               lines that follow belong to it
//   enable                      starts what the current source does on its next enable:
//     notds                     one MSG_PROCESSEVENT answered TWRC_NOTDSEVENT
//     dsevent MSG               one MSG_PROCESSEVENT answered TWRC_DSEVENT with message MSG
//     wait FILE                 MSG_PROCESSEVENT answered TWRC_NOTDSEVENT until FILE
//                               (relative to the script's folder) exists; logged once
//     image BITS W H [topdown] [success]
//                               the next native transfer delivers a W x H DIB of BITS
//                               (1, 4, 8, 24, 32) bits per pixel, rows bottom-up unless
//                               topdown; pixels as DoublePattern.h; answered TWRC_XFERDONE,
//                               or TWRC_SUCCESS (as a careless source does) with success
//     image cancel              the next native transfer is cancelled by the source
//     image fail CC             the next native transfer fails with condition code CC
//     image broken              the next native transfer delivers a block too short for
//                               the DIB its header describes
//   default NAME                the source of MSG_GETDEFAULT (else the first source)
//   dialog pick NAME            the next MSG_USERSELECT picks that source
//   dialog cancel               the next MSG_USERSELECT is cancelled by the user
//   dialog fail CC              the next MSG_USERSELECT fails with condition code CC
//   answer GROUP DAT MSG RC [CC]  the next call of that triplet returns RC (a failure
//                               with condition code CC, default 0) and does nothing else
//
// When an enable has no event left, MSG_PROCESSEVENT answers MSG_CLOSEDSREQ; when no
// dialog answer is left, MSG_USERSELECT is cancelled.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "acquisition/TwainTypes.h"

namespace twaindouble {

struct ScriptEvent {
  enum Kind { kNotDs, kDsEvent, kWait } Type = kNotDs;
  uint16_t Message = 0;
  std::filesystem::path File;
};

struct ScriptImage {
  enum Kind { kPicture, kCancel, kFail, kBroken } Type = kPicture;
  int Bits = 24;
  int Width = 0;
  int Height = 0;
  bool TopDown = false;
  uint16_t Result = TWRC_XFERDONE;  // of the transfer that delivers a picture
  uint16_t Condition = 0;
  int Seed = 0;  // 1 for the first image of the script, 2 for the next ...
};

struct ScriptEnable {
  std::deque<ScriptEvent> Events;
  std::deque<ScriptImage> Images;
};

struct ScriptSource {
  std::string Name;
  std::deque<ScriptEnable> Enables;
};

struct ScriptDialog {
  enum Kind { kPick, kCancel, kFail } Type = kCancel;
  std::string Name;
  uint16_t Condition = 0;
};

struct ScriptAnswer {
  uint16_t Result = 0;
  uint16_t Condition = 0;
};

using Triplet = std::tuple<uint32_t, uint16_t, uint16_t>;  // group, data type, message

struct Script {
  std::vector<ScriptSource> Sources;
  std::string DefaultSource;
  std::deque<ScriptDialog> Dialogs;
  std::map<Triplet, std::deque<ScriptAnswer>> Answers;
  std::vector<std::string> Errors;  // "line N: ..." for every line that could not be read
};

Script ParseScript(const std::string& text, const std::filesystem::path& folder);

// Names as the log prints them; unknown values as 0x-hex numbers.
std::string GroupName(uint32_t group);
std::string DataTypeName(uint16_t dat);
std::string MessageName(uint16_t msg);
std::string ResultName(uint16_t rc);
std::string ConditionName(uint16_t cc);

}  // namespace twaindouble

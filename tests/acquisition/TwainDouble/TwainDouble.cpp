// A scripted TWAIN source manager for tests. The code under test loads it through
// PAPERLOOM_TWAIN_DSM; it plays the script named by PAPERLOOM_TWAIN_SCRIPT (format in
// DoubleScript.h) and appends one line per call to the file named by PAPERLOOM_TWAIN_LOG:
//
//   GROUP DAT MSG[ dest="SOURCE"][ input fields] -> RESULT[ cc=CONDITION][ output fields]
//
// Without a scripted answer it behaves like a source manager with one open source at a
// time: calls that do not fit the TWAIN state are refused with TWCC_SEQERROR. It reloads
// the script whenever PAPERLOOM_TWAIN_SCRIPT names another file.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "DoublePattern.h"
#include "DoubleScript.h"
#include "acquisition/GlobalMemory.h"
#include "acquisition/TwainTypes.h"

namespace twaindouble {
namespace {

// Polls of one "wait" before the double gives up and asks to be closed, so that a broken
// event loop in the code under test ends the test instead of hanging it.
constexpr int kMaxWaitPolls = 3000;

// Pads to at least the given number of digits after "0x" and doesn't cut longer values: Hex(1, 4)
// gives 0x0001, Hex(0x1234, 1) gives 0x1234 and Hex(0, 1) gives 0x0.
std::string Hex(uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*" PRIx64, digits, value);
  return text;
}

// Identity fields have a fixed size, so strnlen bounds the read when the caller left no terminator
// in the field. Quotes inside the text are not escaped.
std::string Quoted(const char* field, size_t size) {
  return "\"" + std::string(field, strnlen(field, size)) + "\"";
}

// Serves both sides of a log line: InFields uses it for what the caller passed in, Describe for
// what the double wrote back.
std::string IdentityFields(const TW_IDENTITY& identity) {
  return " id=" + std::to_string(identity.Id) +
         " name=" + Quoted(identity.ProductName, sizeof identity.ProductName);
}

// Entry builds this text before the call is dispatched, so a first OPENDSM shows the caller's own
// id, not the one Parent assigns.
std::string AppIdentityFields(const TW_IDENTITY& app) {
  const TW_VERSION& v = app.Version;
  return " app={id=" + std::to_string(app.Id) + " version=" + std::to_string(v.MajorNum) + "." +
         std::to_string(v.MinorNum) + " language=" + std::to_string(v.Language) +
         " country=" + std::to_string(v.Country) + " info=" + Quoted(v.Info, sizeof v.Info) +
         " protocol=" + std::to_string(app.ProtocolMajor) + "." +
         std::to_string(app.ProtocolMinor) + " groups=" + Hex(app.SupportedGroups, 8) +
         " manufacturer=" + Quoted(app.Manufacturer, sizeof app.Manufacturer) +
         " family=" + Quoted(app.ProductFamily, sizeof app.ProductFamily) +
         " product=" + Quoted(app.ProductName, sizeof app.ProductName) + "}";
}

std::string HandleText(TW_HANDLE handle) {
  return Hex(reinterpret_cast<uintptr_t>(handle), 1);
}

// A null container is logged as none and is not locked. The item is decoded when the container
// claims to be a TWON_ONEVALUE and the block is long enough for one; otherwise the size alone is
// logged. The value is copied out with memcpy, so the block needs no particular alignment.
std::string ContainerFields(const TW_CAPABILITY& capability) {
  std::string text = " cap=" + Hex(capability.Cap, 4) + " contype=" + Hex(capability.ConType, 4);
  if (capability.hContainer == nullptr) return text + " container=none";
  const TGlobalBlockLock lock(capability.hContainer);
  text += " container={size=" + std::to_string(lock.Size());
  if (capability.ConType == TWON_ONEVALUE && lock.Size() >= sizeof(TW_ONEVALUE)) {
    TW_ONEVALUE value;
    std::memcpy(&value, lock.Data(), sizeof value);
    text += " type=" + Hex(value.ItemType, 4) + " item=" + Hex(value.Item, 8);
  }
  return text + "}";
}

// A packed DIB of the pattern picture.
TW_HANDLE MakeDib(const ScriptImage& image) {
  // Up to 8 bits the table is full: 2, 16 or 256 entries for 1, 4 or 8 bits. At 24 and 32 bits
  // there is no table and the pixels follow the header directly.
  const uint32_t colours = image.Bits <= 8 ? 1u << image.Bits : 0;
  // DIB rows are padded to 4 bytes. Width 9 at 1 bit gives (9 + 31) / 32 * 4 = 4 bytes; width 3 at
  // 24 bits gives (72 + 31) / 32 * 4 = 12 bytes for 9 bytes of pixels.
  const size_t stride =
      ((static_cast<size_t>(image.Width) * static_cast<size_t>(image.Bits) + 31) / 32) * 4;
  const auto height = static_cast<size_t>(image.Height);
  const size_t offset = sizeof(DibInfoHeader) + 4 * colours;
  TW_HANDLE block = GlobalBlockAlloc(offset + stride * height);
  const TGlobalBlockLock lock(block);
  auto* bytes = static_cast<uint8_t*>(lock.Data());
  DibInfoHeader header{};
  header.biSize = sizeof header;
  header.biWidth = image.Width;
  // In a DIB a negative height marks rows stored from the top down.
  header.biHeight = image.TopDown ? -image.Height : image.Height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<TW_UINT16>(image.Bits);
  header.biCompression = DIB_RGB;
  header.biSizeImage = static_cast<TW_UINT32>(stride * height);
  std::memcpy(bytes, &header, sizeof header);
  for (uint32_t i = 0; i < colours; ++i) {
    const PatternColour entry = PatternTableEntry(image.Bits, static_cast<int>(i));
    uint8_t* quad = bytes + sizeof header + 4 * i;
    quad[0] = entry.Blue;
    quad[1] = entry.Green;
    quad[2] = entry.Red;
  }
  for (int y = 0; y < image.Height; ++y) {
    // The pattern counts y from the top of the picture. With 3 rows stored bottom-up, y = 0 lands
    // in row 2, the last one in memory.
    const int row = image.TopDown ? y : image.Height - 1 - y;
    uint8_t* line = bytes + offset + stride * static_cast<size_t>(row);
    for (int x = 0; x < image.Width; ++x) {
      if (image.Bits <= 8) {
        const int bit = x * image.Bits;
        const int index = PatternIndex(image.Bits, x, y, image.Seed);
        // Pixels fill a byte from its high bits down. At 4 bits, x = 0 is shifted by 4 and x = 1
        // by 0; at 1 bit, x = 8 starts the second byte with a shift of 7. The OR merges neighbours
        // that share a byte, so it relies on the block starting out zeroed.
        line[bit / 8] |= static_cast<uint8_t>(index << (8 - image.Bits - bit % 8));
      } else {
        const PatternColour c = PatternPixel(image.Bits, x, y, image.Seed);
        // 24 and 32 bits differ here by the step of 3 or 4 bytes; the fourth byte of a 32-bit
        // pixel is left as allocated.
        uint8_t* pixel = line + static_cast<size_t>(x) * static_cast<size_t>(image.Bits / 8);
        pixel[0] = c.Blue;
        pixel[1] = c.Green;
        pixel[2] = c.Red;
      }
    }
  }
  return block;
}

// A header that promises a 100 x 100 picture in a block that holds only the header.
TW_HANDLE MakeBrokenDib() {
  // The promised pixels would need 100 rows of 300 bytes, 30000 bytes beyond the header, so a
  // reader that trusts the header without checking the block's size runs past its end.
  TW_HANDLE block = GlobalBlockAlloc(sizeof(DibInfoHeader));
  DibInfoHeader header{};
  header.biSize = sizeof header;
  header.biWidth = 100;
  header.biHeight = 100;
  header.biPlanes = 1;
  header.biBitCount = 24;
  const TGlobalBlockLock lock(block);
  std::memcpy(lock.Data(), &header, sizeof header);
  return block;
}

// What a handler hands back to Entry. Out is appended to the log line after the result; Condition
// counts for TWRC_FAILURE and is ignored with other results; Logged = false drops the whole line,
// which Event uses for repeated polls of a wait.
struct Reply {
  TW_UINT16 Result = TWRC_SUCCESS;
  TW_UINT16 Condition = TWCC_SUCCESS;
  std::string Out;
  bool Logged = true;
};

Reply Failure(TW_UINT16 condition) {
  return {TWRC_FAILURE, condition, {}, true};
}

// Plays one script from its start. Entry is the way in: it logs the input, takes a forced answer
// or lets Dispatch pick a handler, then logs the reply. The handlers share state_, which follows
// the TWAIN states from 2 (manager closed) to 7 (transfer done, not yet acknowledged), and refuse
// calls that don't fit it. The script's queues are consumed while it plays, so a replay needs a
// new Manager.
class Manager {
 public:
  // The log is opened first because reading the script may already report errors, and in append
  // mode so that the lines of an earlier script in the same log survive.
  Manager(const std::string& scriptPath, const std::string& logPath) : scriptPath_(scriptPath) {
    log_.open(logPath, std::ios::app);
    std::ifstream in(scriptPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Catches a script that could not be opened. An empty one is no error: reading it through
    // rdbuf() leaves the state of "in" untouched, and it parses to a script without sources.
    if (!in) Log("script error: cannot read " + scriptPath);
    script_ = ParseScript(text.str(), std::filesystem::path(scriptPath).parent_path());
    for (const std::string& error : script_.Errors) Log("script error: " + error);
  }

  const std::string& ScriptPath() const { return scriptPath_; }

  // The input fields are put into the line before the handler runs, because handlers overwrite the
  // same structures. GETNEXT, for example, logs the identity passed in ahead of the arrow and the
  // one found behind it.
  TW_UINT16 Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 dat,
                  TW_UINT16 msg, TW_MEMREF data) {
    std::string line = GroupName(group) + " " + DataTypeName(dat) + " " + MessageName(msg);
    if (dest != nullptr) line += " dest=" + Quoted(dest->ProductName, sizeof dest->ProductName);
    line += InFields(origin, dat, msg, data);
    // A forced answer replaces the handler completely: no argument or state is checked, state_
    // stays as it was and the caller's data is not filled in.
    const std::optional<Reply> forced = Scripted(group, dat, msg);
    const Reply reply = forced ? *forced : Dispatch(origin, dest, group, dat, msg, data);
    // Keeps the condition code for the next STATUS GET. Calls other than STATUS replace it, with 0
    // unless they failed; STATUS itself is exempt, so asking does not wipe the answer and asking
    // twice gives the same code.
    if (dat != DAT_STATUS) condition_ = reply.Result == TWRC_FAILURE ? reply.Condition : 0;
    if (!reply.Logged) return reply.Result;
    line += " -> " + ResultName(reply.Result);
    if (reply.Result == TWRC_FAILURE) line += " cc=" + ConditionName(reply.Condition);
    Log(line + reply.Out);
    return reply.Result;
  }

 private:
  // Flushed line by line, since the tests read the file while this stream is still open.
  void Log(const std::string& line) { log_ << line << '\n' << std::flush; }

  // The forced answer for this triplet, if the script has one left.
  std::optional<Reply> Scripted(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg) {
    // Looked up with find, as operator[] would add an empty queue for each triplet asked about.
    // Answers of one triplet are used up in script order, one per call; after that the normal
    // handler is back in charge.
    auto found = script_.Answers.find({group, dat, msg});
    if (found == script_.Answers.end() || found->second.empty()) return std::nullopt;
    const ScriptAnswer answer = found->second.front();
    found->second.pop_front();
    return Reply{answer.Result, answer.Condition, " (scripted)", true};
  }

  // Runs ahead of the null checks in Dispatch, so it has to cope with null data and a null origin
  // itself.
  std::string InFields(TW_IDENTITY* origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) const {
    if (data == nullptr) return " data=null";
    switch (dat) {
      case DAT_PARENT:
        return " parent=" + HandleText(*static_cast<TW_HANDLE*>(data)) +
               (msg == MSG_OPENDSM && origin != nullptr ? AppIdentityFields(*origin) : "");
      case DAT_IDENTITY:
        return IdentityFields(*static_cast<TW_IDENTITY*>(data));
      case DAT_CAPABILITY:
        return ContainerFields(*static_cast<TW_CAPABILITY*>(data));
      case DAT_USERINTERFACE: {
        const auto& ui = *static_cast<TW_USERINTERFACE*>(data);
        return " showui=" + Hex(ui.ShowUI, 4) + " modalui=" + Hex(ui.ModalUI, 4) +
               " parent=" + HandleText(ui.hParent);
      }
      case DAT_EVENT: {
        const auto& event = *static_cast<TW_EVENT*>(data);
        return std::string(" pevent=") + (event.pEvent == nullptr ? "null" : "set") +
               " twmessage=" + Hex(event.TWMessage, 4);
      }
      default:
        return "";
    }
  }

  // Checks the pointers before any handler dereferences them: a missing origin gives BADPROTOCOL,
  // missing data BADVALUE. The native transfer is the one image call that is served; other image
  // calls, and data types without a case, end as BADPROTOCOL.
  Reply Dispatch(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 dat,
                 TW_UINT16 msg, TW_MEMREF data) {
    if (origin == nullptr) return Failure(TWCC_BADPROTOCOL);
    if (data == nullptr && dat != DAT_NULL) return Failure(TWCC_BADVALUE);
    if (group == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET) {
      return NativeTransfer(*static_cast<TW_HANDLE*>(data));
    }
    if (group != DG_CONTROL) return Failure(TWCC_BADPROTOCOL);
    switch (dat) {
      case DAT_PARENT:
        return Parent(*origin, msg);
      case DAT_IDENTITY:
        return Identity(msg, *static_cast<TW_IDENTITY*>(data));
      case DAT_STATUS:
        return Status(msg, *static_cast<TW_STATUS*>(data));
      case DAT_CAPABILITY:
        return Capability(dest, msg, *static_cast<TW_CAPABILITY*>(data));
      case DAT_USERINTERFACE:
        return UserInterface(dest, msg);
      case DAT_EVENT:
        return Event(dest, msg, *static_cast<TW_EVENT*>(data));
      case DAT_PENDINGXFERS:
        return PendingTransfers(msg, *static_cast<TW_PENDINGXFERS*>(data));
      default:
        return Failure(TWCC_BADPROTOCOL);
    }
  }

  // OPENDSM leads from state 2 to 3 and writes the application's id into the caller's identity.
  // CLOSEDSM needs state 3, so an open source has to be closed first.
  Reply Parent(TW_IDENTITY& origin, TW_UINT16 msg) {
    if (msg == MSG_OPENDSM) {
      if (state_ != 2) return Failure(TWCC_SEQERROR);
      origin.Id = kApplicationId;
      state_ = 3;
      return {};
    }
    if (msg == MSG_CLOSEDSM) {
      if (state_ != 3) return Failure(TWCC_SEQERROR);
      state_ = 2;
      return {};
    }
    return Failure(TWCC_BADPROTOCOL);
  }

  TW_IDENTITY SourceIdentity(size_t index) const {
    TW_IDENTITY identity{};
    // Ids start at 1, which keeps 0, the id of an empty identity, from naming a source.
    // ToOpenSource relies on the same index + 1.
    identity.Id = static_cast<TW_UINT32>(index + 1);
    identity.Version.MajorNum = 1;
    // The struct starts out zeroed and strncpy stops one byte short of the field, so the last byte
    // stays a terminator even when a text is cut.
    std::strncpy(identity.Version.Info, "scripted source", sizeof identity.Version.Info - 1);
    identity.ProtocolMajor = TWON_PROTOCOLMAJOR;
    identity.ProtocolMinor = TWON_PROTOCOLMINOR;
    identity.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::strncpy(identity.Manufacturer, "Paperloom tests", sizeof identity.Manufacturer - 1);
    std::strncpy(identity.ProductFamily, "Scripted", sizeof identity.ProductFamily - 1);
    std::strncpy(identity.ProductName, script_.Sources[index].Name.c_str(),
                 sizeof identity.ProductName - 1);
    return identity;
  }

  Reply Describe(size_t index, TW_IDENTITY& identity) {
    identity = SourceIdentity(index);
    return {TWRC_SUCCESS, 0, IdentityFields(identity), true};
  }

  // Exact, case-sensitive match; of two sources with the same name the first is found. -1 means
  // there is none.
  int SourceIndex(const std::string& name) const {
    for (size_t i = 0; i < script_.Sources.size(); ++i) {
      if (script_.Sources[i].Name == name) return static_cast<int>(i);
    }
    return -1;
  }

  // A default that names an unknown source gives -1 and does not fall back to the first source.
  int DefaultIndex() const {
    if (!script_.DefaultSource.empty()) return SourceIndex(script_.DefaultSource);
    return script_.Sources.empty() ? -1 : 0;
  }

  Reply Identity(TW_UINT16 msg, TW_IDENTITY& identity) {
    if (state_ < 3) return Failure(TWCC_SEQERROR);
    switch (msg) {
      case MSG_GETFIRST:
        // GETFIRST rewinds and then shares the code of GETNEXT. At the end of the list cursor_
        // stays put and the caller's identity is left unchanged, so further GETNEXT calls keep
        // answering ENDOFLIST.
        cursor_ = 0;
        [[fallthrough]];
      case MSG_GETNEXT:
        if (cursor_ >= script_.Sources.size()) return {TWRC_ENDOFLIST, 0, {}, true};
        return Describe(cursor_++, identity);
      case MSG_GETDEFAULT: {
        const int index = DefaultIndex();
        return index < 0 ? Failure(TWCC_NODS) : Describe(static_cast<size_t>(index), identity);
      }
      case MSG_USERSELECT:
        return UserSelect(identity);
      case MSG_OPENDS:
        return OpenSource(identity);
      case MSG_CLOSEDS:
        // Closing needs state 4, so an enabled source must be disabled first. The identity passed
        // in is not compared with the open source.
        if (state_ != 4) return Failure(TWCC_SEQERROR);
        state_ = 3;
        openSource_ = -1;
        return {};
      default:
        return Failure(TWCC_BADPROTOCOL);
    }
  }

  // Takes one dialog answer per call. A pick fills in the identity but does not open the source,
  // and a pick of a name the script lacks fails with NODS.
  Reply UserSelect(TW_IDENTITY& identity) {
    if (script_.Dialogs.empty()) return {TWRC_CANCEL, 0, " (no dialog answer left)", true};
    const ScriptDialog dialog = script_.Dialogs.front();
    script_.Dialogs.pop_front();
    if (dialog.Type == ScriptDialog::kCancel) return {TWRC_CANCEL, 0, {}, true};
    if (dialog.Type == ScriptDialog::kFail) return Failure(dialog.Condition);
    const int index = SourceIndex(dialog.Name);
    if (index < 0) return Failure(TWCC_NODS);
    return Describe(static_cast<size_t>(index), identity);
  }

  // The state is checked before the name, so a second open is a SEQERROR whatever it asks for. The
  // source is found by name, not by id, and an empty name means the default source. On success the
  // whole identity is rewritten, so the caller holds the id that later calls need as dest.
  Reply OpenSource(TW_IDENTITY& identity) {
    if (state_ != 3) return Failure(TWCC_SEQERROR);
    const std::string name(identity.ProductName, strnlen(identity.ProductName, 34));
    const int index = name.empty() ? DefaultIndex() : SourceIndex(name);
    if (index < 0) return Failure(TWCC_NODS);
    identity = SourceIdentity(static_cast<size_t>(index));
    openSource_ = index;
    state_ = 4;
    return {};
  }

  bool ToOpenSource(const TW_IDENTITY* dest) const {
    // Without the test for openSource_ >= 0, an empty identity with id 0 would match -1 + 1 while
    // no source is open. The callers ask this before their state check, so a DISABLEDS sent
    // without an open source gets BADDEST, not SEQERROR.
    return dest != nullptr && openSource_ >= 0 &&
           dest->Id == static_cast<TW_UINT32>(openSource_ + 1);
  }

  Reply Status(TW_UINT16 msg, TW_STATUS& status) {
    if (msg != MSG_GET) return Failure(TWCC_BADPROTOCOL);
    status.ConditionCode = condition_;
    status.Reserved = 0;
    return {TWRC_SUCCESS, 0, " cc=" + ConditionName(condition_), true};
  }

  // SET is accepted in state 4 without looking at the container; GET answers from state 4 upwards
  // with the same value for any capability. The container of GET is a new block to which the
  // double keeps no pointer, so releasing it is up to the caller.
  Reply Capability(const TW_IDENTITY* dest, TW_UINT16 msg, TW_CAPABILITY& capability) {
    if (!ToOpenSource(dest)) return Failure(TWCC_BADDEST);
    if (msg == MSG_SET) {
      if (state_ != 4) return Failure(TWCC_SEQERROR);
      return {};
    }
    if (msg == MSG_GET) {
      if (state_ < 4) return Failure(TWCC_SEQERROR);
      capability.ConType = TWON_ONEVALUE;
      capability.hContainer = GlobalBlockAlloc(sizeof(TW_ONEVALUE));
      const TGlobalBlockLock lock(capability.hContainer);
      // All bits set is -1 as a 16-bit integer.
      const TW_ONEVALUE value{TWTY_INT16, 0xffffffff};
      std::memcpy(lock.Data(), &value, sizeof value);
      return {};
    }
    return Failure(TWCC_CAPBADOPERATION);
  }

  Reply UserInterface(const TW_IDENTITY* dest, TW_UINT16 msg) {
    if (!ToOpenSource(dest)) return Failure(TWCC_BADDEST);
    if (msg == MSG_ENABLEDS) {
      if (state_ != 4) return Failure(TWCC_SEQERROR);
      auto& enables = script_.Sources[static_cast<size_t>(openSource_)].Enables;
      // Starts from an empty enable, so events and images left from the previous one don't leak
      // into this one. If the script has no enable left it stays empty, and the first poll asks to
      // be closed.
      enable_ = ScriptEnable{};
      if (!enables.empty()) {
        enable_ = enables.front();
        enables.pop_front();
      }
      state_ = 5;
      return {};
    }
    if (msg == MSG_DISABLEDS) {
      // Disabling needs state 5: from state 6 or 7 the transfers must be ended or reset first.
      if (state_ != 5) return Failure(TWCC_SEQERROR);
      state_ = 4;
      return {};
    }
    return Failure(TWCC_BADPROTOCOL);
  }

  // Answers one poll from the front of the event queue. The loop goes round again just for a wait
  // that has ended, so the event behind it is delivered in that same call.
  Reply Event(const TW_IDENTITY* dest, TW_UINT16 msg, TW_EVENT& event) {
    if (!ToOpenSource(dest)) return Failure(TWCC_BADDEST);
    if (msg != MSG_PROCESSEVENT) return Failure(TWCC_BADPROTOCOL);
    if (state_ < 5) return Failure(TWCC_SEQERROR);
    while (!enable_.Events.empty()) {
      ScriptEvent& next = enable_.Events.front();
      if (next.Type == ScriptEvent::kNotDs) {
        enable_.Events.pop_front();
        return {TWRC_NOTDSEVENT, 0, {}, true};
      }
      if (next.Type == ScriptEvent::kDsEvent) {
        // Copied out before the pop, because next refers into the queue and dangles afterwards;
        // the lines below therefore read event.TWMessage. XFERREADY is the message that moves the
        // double to state 6, where transfers are allowed.
        event.TWMessage = next.Message;
        enable_.Events.pop_front();
        if (event.TWMessage == MSG_XFERREADY) state_ = 6;
        return {TWRC_DSEVENT, 0, " msg=" + MessageName(event.TWMessage), true};
      }
      // The first poll of a wait is logged and answered NOTDSEVENT even if the file is already
      // there. Later polls are left out of the log, whose length would otherwise depend on timing.
      if (waitPolls_ == 0) {
        ++waitPolls_;
        return {TWRC_NOTDSEVENT, 0, " (waiting for " + next.File.filename().string() + ")", true};
      }
      if (!std::filesystem::exists(next.File) && waitPolls_ < kMaxWaitPolls) {
        ++waitPolls_;
        return {TWRC_NOTDSEVENT, 0, {}, false};
      }
      // The first 3000 polls are answered NOTDSEVENT while the file is missing; the next one gives
      // up. The counter goes back to 0 so that a later wait starts afresh.
      const bool gaveUp = waitPolls_ >= kMaxWaitPolls;
      waitPolls_ = 0;
      enable_.Events.pop_front();
      if (gaveUp) return CloseRequest(event, " (gave up waiting)");
    }
    return CloseRequest(event, " (script ended)");
  }

  // Leaves state_ alone: the source stays enabled until the caller sends DISABLEDS, and further
  // polls get the same request.
  Reply CloseRequest(TW_EVENT& event, const std::string& note) {
    event.TWMessage = MSG_CLOSEDSREQ;
    return {TWRC_DSEVENT, 0, " msg=CLOSEDSREQ" + note, true};
  }

  Reply NativeTransfer(TW_HANDLE& handle) {
    // Needs state 6, reached by an XFERREADY event or by an ENDXFER that left images pending.
    if (state_ != 6) return Failure(TWCC_SEQERROR);
    if (enable_.Images.empty()) return {TWRC_FAILURE, TWCC_BUMMER, " (no image scripted)", true};
    const ScriptImage image = enable_.Images.front();
    // Taken off before the outcome is known, so the images that remain are the count ENDXFER
    // reports.
    enable_.Images.pop_front();
    switch (image.Type) {
      case ScriptImage::kCancel:
        state_ = 7;
        return {TWRC_CANCEL, 0, {}, true};
      case ScriptImage::kFail:
        // A failure stays in state 6, where RESET is allowed. The other outcomes move to state 7,
        // which has to be left through ENDXFER.
        return Failure(image.Condition);
      case ScriptImage::kBroken:
        handle = MakeBrokenDib();
        state_ = 7;
        return {TWRC_XFERDONE, 0, " image=broken", true};
      case ScriptImage::kPicture:
        // The block passes to the caller; the double keeps no copy of the handle.
        handle = MakeDib(image);
        state_ = 7;
        return {image.Result, 0, " image=" + std::to_string(image.Seed), true};
    }
    return Failure(TWCC_BUMMER);
  }

  Reply PendingTransfers(TW_UINT16 msg, TW_PENDINGXFERS& pending) {
    if (msg == MSG_ENDXFER) {
      if (state_ != 6 && state_ != 7) return Failure(TWCC_SEQERROR);
      // After the first of three images this is 2 and the state returns to 6 for the next
      // transfer; after the last it is 0 and the source is back in state 5.
      pending.Count = static_cast<TW_UINT16>(enable_.Images.size());
      state_ = pending.Count != 0 ? 6 : 5;
    } else if (msg == MSG_RESET) {
      // RESET drops the images that are left. Once ENDXFER has reported 0 the state is 5, so a
      // RESET sent then is refused.
      if (state_ != 6) return Failure(TWCC_SEQERROR);
      enable_.Images.clear();
      pending.Count = 0;
      state_ = 5;
    } else {
      return Failure(TWCC_BADPROTOCOL);
    }
    return {TWRC_SUCCESS, 0, " count=" + std::to_string(pending.Count), true};
  }

  static constexpr TW_UINT32 kApplicationId = 100;

  std::string scriptPath_;
  std::ofstream log_;
  Script script_;
  int state_ = 2;
  size_t cursor_ = 0;
  // Index into script_.Sources, -1 while no source is open. UserInterface indexes with it
  // unchecked, after ToOpenSource has ruled out -1.
  int openSource_ = -1;
  // The enable being played, moved out of the script by ENABLEDS; Event drains its events, the
  // transfer calls its images.
  ScriptEnable enable_;
  // Polls already answered for the wait at the front of the queue; 0 means it has not been logged
  // yet.
  int waitPolls_ = 0;
  TW_UINT16 condition_ = 0;
};

// Holds the manager between calls, as DSM_Entry has no state of its own. It is returned by
// reference so that DSM_Entry can replace it.
std::unique_ptr<Manager>& CurrentManager() {
  static std::unique_ptr<Manager> manager;
  return manager;
}

// Turns an unset variable into an empty string, because a std::string must not be built from null.
const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace
}  // namespace twaindouble

// C linkage and default visibility keep the plain name DSM_Entry findable in the loaded library.
extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY* origin,
                                                                      TW_IDENTITY* dest,
                                                                      TW_UINT32 group,
                                                                      TW_UINT16 dat, TW_UINT16 msg,
                                                                      TW_MEMREF data) {
  using namespace twaindouble;
  std::unique_ptr<Manager>& manager = CurrentManager();
  const std::string script = Environment("PAPERLOOM_TWAIN_SCRIPT");
  // A different script path starts from scratch: state 2, no open source, no kept condition. The
  // path is what is compared, so new contents under the old name are not noticed, and a changed
  // log path takes effect together with the next script.
  if (!manager || manager->ScriptPath() != script) {
    manager = std::make_unique<Manager>(script, Environment("PAPERLOOM_TWAIN_LOG"));
  }
  return manager->Entry(origin, dest, group, dat, msg, data);
}

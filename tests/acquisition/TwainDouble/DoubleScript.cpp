/*
 * Parses the line-based text script that drives the scripted source manager, and translates TWAIN
 * codes to names and back. ParseScript feeds numbered lines to one Parser, which splits off a
 * keyword and hands the remainder to the handler for it. Position gives meaning: an enable belongs
 * to the latest source, and events and images belong to the latest enable. A bad line is recorded
 * in the script's Errors and parsing goes on with the next one. The same name tables serve the
 * parser and the name functions at the end.
 */
#include "DoubleScript.h"

#include <cstdio>
#include <optional>
#include <sstream>
#include <string_view>

#include "acquisition/TwainTypes.h"

namespace twaindouble {
namespace {

// One row of a code table. Each kind of code has its own table because numbers overlap between
// kinds: 1 is FAILURE as a result but BUMMER as a condition.
struct NamedValue {
  uint32_t Value;
  const char* Name;
};

constexpr NamedValue kGroups[] = {
    {DG_CONTROL, "CONTROL"}, {DG_IMAGE, "IMAGE"}, {DG_AUDIO, "AUDIO"}};

constexpr NamedValue kDataTypes[] = {{DAT_NULL, "NULL"},
                                     {DAT_CAPABILITY, "CAPABILITY"},
                                     {DAT_EVENT, "EVENT"},
                                     {DAT_IDENTITY, "IDENTITY"},
                                     {DAT_PARENT, "PARENT"},
                                     {DAT_PENDINGXFERS, "PENDINGXFERS"},
                                     {DAT_STATUS, "STATUS"},
                                     {DAT_USERINTERFACE, "USERINTERFACE"},
                                     {DAT_XFERGROUP, "XFERGROUP"},
                                     {DAT_IMAGEINFO, "IMAGEINFO"},
                                     {DAT_IMAGELAYOUT, "IMAGELAYOUT"},
                                     {DAT_IMAGEMEMXFER, "IMAGEMEMXFER"},
                                     {DAT_IMAGENATIVEXFER, "IMAGENATIVEXFER"},
                                     {DAT_IMAGEFILEXFER, "IMAGEFILEXFER"}};

constexpr NamedValue kMessages[] = {{MSG_NULL, "NULL"},
                                    {MSG_GET, "GET"},
                                    {MSG_GETCURRENT, "GETCURRENT"},
                                    {MSG_GETDEFAULT, "GETDEFAULT"},
                                    {MSG_GETFIRST, "GETFIRST"},
                                    {MSG_GETNEXT, "GETNEXT"},
                                    {MSG_SET, "SET"},
                                    {MSG_RESET, "RESET"},
                                    {MSG_QUERYSUPPORT, "QUERYSUPPORT"},
                                    {MSG_XFERREADY, "XFERREADY"},
                                    {MSG_CLOSEDSREQ, "CLOSEDSREQ"},
                                    {MSG_CLOSEDSOK, "CLOSEDSOK"},
                                    {MSG_DEVICEEVENT, "DEVICEEVENT"},
                                    {MSG_CHECKSTATUS, "CHECKSTATUS"},
                                    {MSG_OPENDSM, "OPENDSM"},
                                    {MSG_CLOSEDSM, "CLOSEDSM"},
                                    {MSG_OPENDS, "OPENDS"},
                                    {MSG_CLOSEDS, "CLOSEDS"},
                                    {MSG_USERSELECT, "USERSELECT"},
                                    {MSG_DISABLEDS, "DISABLEDS"},
                                    {MSG_ENABLEDS, "ENABLEDS"},
                                    {MSG_ENABLEDSUIONLY, "ENABLEDSUIONLY"},
                                    {MSG_PROCESSEVENT, "PROCESSEVENT"},
                                    {MSG_ENDXFER, "ENDXFER"}};

constexpr NamedValue kResults[] = {
    {TWRC_SUCCESS, "SUCCESS"},   {TWRC_FAILURE, "FAILURE"},    {TWRC_CHECKSTATUS, "CHECKSTATUS"},
    {TWRC_CANCEL, "CANCEL"},     {TWRC_DSEVENT, "DSEVENT"},    {TWRC_NOTDSEVENT, "NOTDSEVENT"},
    {TWRC_XFERDONE, "XFERDONE"}, {TWRC_ENDOFLIST, "ENDOFLIST"}};

constexpr NamedValue kConditions[] = {{TWCC_SUCCESS, "SUCCESS"},
                                      {TWCC_BUMMER, "BUMMER"},
                                      {TWCC_LOWMEMORY, "LOWMEMORY"},
                                      {TWCC_NODS, "NODS"},
                                      {TWCC_MAXCONNECTIONS, "MAXCONNECTIONS"},
                                      {TWCC_OPERATIONERROR, "OPERATIONERROR"},
                                      {TWCC_BADCAP, "BADCAP"},
                                      {TWCC_BADPROTOCOL, "BADPROTOCOL"},
                                      {TWCC_BADVALUE, "BADVALUE"},
                                      {TWCC_SEQERROR, "SEQERROR"},
                                      {TWCC_BADDEST, "BADDEST"},
                                      {TWCC_CAPUNSUPPORTED, "CAPUNSUPPORTED"},
                                      {TWCC_PAPERJAM, "PAPERJAM"}};

// Scans the whole table, whose size N is deduced from the array. A code without a row comes back
// as hex padded to four digits, so 0x1f gives "0x001f".
template <size_t N>
std::string NameOf(const NamedValue (&table)[N], uint32_t value) {
  for (const NamedValue& entry : table) {
    if (entry.Value == value) return entry.Name;
  }
  // Large enough for any 32-bit value: two characters of prefix, eight digits and the terminator
  // make 11.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04x", value);
  return hex;
}

// Tries the names first, case-sensitively, and then reads the word as a number, so scripts can
// also use codes that have no row. Returns nullopt when neither fits.
template <size_t N>
std::optional<uint32_t> ValueOf(const NamedValue (&table)[N], const std::string& word) {
  for (const NamedValue& entry : table) {
    if (word == entry.Name) return entry.Value;
  }
  // stoul throws when there are no digits or the number is too large; both end in nullopt. Base 0
  // lets the prefix decide: "0x10" is 16, "10" is 10 and "010" is 8.
  try {
    size_t used = 0;
    const unsigned long value = std::stoul(word, &used, 0);
    // The whole word must be consumed: "12ab" stops after 2 of 4 characters and is refused. The
    // upper limit matters where unsigned long has 64 bits.
    if (used == word.size() && value <= 0xffffffffUL) return static_cast<uint32_t>(value);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Reads one script line at a time into the script; remembers which source and enable the
// following lines belong to.
class Parser {
 public:
  // Keeps a reference to the script, which must outlive the parser.
  Parser(Script& script, std::filesystem::path folder)
      : script_(script), folder_(std::move(folder)) {}

  // Blank lines and lines starting with # are skipped. Otherwise the first word is the keyword and
  // the remainder, without its leading whitespace, stays in one piece: "source Flat Bed" gives
  // "source" and "Flat Bed".
  void Line(int number, const std::string& line) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword.empty() || keyword[0] == '#') return;
    std::string rest;
    std::getline(words >> std::ws, rest);
    // Without this, a failure on one line would be reported again for each good line after it.
    error_.clear();
    Directive(keyword, rest);
    if (!error_.empty()) script_.Errors.push_back("line " + std::to_string(number) + ": " + error_);
  }

 private:
  void Directive(const std::string& keyword, const std::string& rest) {
    if (keyword == "source") {
      script_.Sources.push_back({rest, {}});
    } else if (keyword == "default") {
      script_.DefaultSource = rest;
    } else if (keyword == "dialog") {
      Dialog(rest);
    } else if (keyword == "answer") {
      Answer(rest);
    } else if (keyword == "enable") {
      if (script_.Sources.empty()) return Fail("enable before any source");
      script_.Sources.back().Enables.emplace_back();
    } else if (ScriptEnable* enable = CurrentEnable(keyword)) {
      EnableLine(*enable, keyword, rest);
    }
  }

  // Finds the enable that the line applies to, or records an error and returns null. The keyword
  // is checked first, so a misspelt word is reported as unknown rather than misplaced. The pointer
  // leads into a vector and holds only until another source or enable is added; Directive uses it
  // at once.
  ScriptEnable* CurrentEnable(const std::string& keyword) {
    if (keyword != "notds" && keyword != "dsevent" && keyword != "wait" && keyword != "image") {
      Fail("unknown directive '" + keyword + "'");
      return nullptr;
    }
    if (script_.Sources.empty() || script_.Sources.back().Enables.empty()) {
      Fail("'" + keyword + "' outside an enable");
      return nullptr;
    }
    return &script_.Sources.back().Enables.back();
  }

  // Relies on CurrentEnable having let through just four keywords, so the last branch can only be
  // image.
  void EnableLine(ScriptEnable& enable, const std::string& keyword, const std::string& rest) {
    if (keyword == "notds") {
      enable.Events.push_back({ScriptEvent::kNotDs, 0, {}});
    } else if (keyword == "dsevent") {
      const std::optional<uint32_t> message = ValueOf(kMessages, rest);
      if (!message) return Fail("unknown message '" + rest + "'");
      enable.Events.push_back({ScriptEvent::kDsEvent, static_cast<uint16_t>(*message), {}});
    } else if (keyword == "wait") {
      // A relative name is resolved against the script's folder; an absolute path replaces that
      // folder.
      enable.Events.push_back({ScriptEvent::kWait, 0, folder_ / rest});
    } else {
      Image(enable, rest);
    }
  }

  // Adds an image only once the line has passed its checks, so a refused line leaves the enable
  // unchanged.
  void Image(ScriptEnable& enable, const std::string& rest) {
    std::istringstream words(rest);
    std::string first;
    words >> first;
    ScriptImage image;
    if (first == "cancel") {
      image.Type = ScriptImage::kCancel;
    } else if (first == "broken") {
      image.Type = ScriptImage::kBroken;
    } else if (first == "fail") {
      std::string condition;
      words >> condition;
      const std::optional<uint32_t> value = ValueOf(kConditions, condition);
      if (!value) return Fail("unknown condition code '" + condition + "'");
      image.Type = ScriptImage::kFail;
      image.Condition = static_cast<uint16_t>(*value);
    } else {
      std::string flag;
      // Starts again from the beginning, since the first word was already taken from the other
      // stream: "24 100 50 topdown" gives 24 bits, width 100, height 50 and one flag.
      std::istringstream numbers(rest);
      if (!(numbers >> image.Bits >> image.Width >> image.Height) || image.Width <= 0 ||
          image.Height <= 0) {
        return Fail("image needs BITS WIDTH HEIGHT");
      }
      if (image.Bits != 1 && image.Bits != 4 && image.Bits != 8 && image.Bits != 24 &&
          image.Bits != 32) {
        return Fail("image bits must be 1, 4, 8, 24 or 32");
      }
      while (numbers >> flag) {
        if (flag == "topdown") {
          image.TopDown = true;
        } else if (flag == "success") {
          image.Result = TWRC_SUCCESS;
        } else {
          return Fail("unknown image flag '" + flag + "'");
        }
      }
      // Only pictures with dimensions take a seed. The lines "image 8 4 4", "image cancel", "image
      // 8 4 4" number their pictures 1 and 2, and the count continues across enables and sources.
      image.Seed = ++seeds_;
    }
    enable.Images.push_back(image);
  }

  // Queues one dialog outcome in script order. The argument is the rest of the line, so a picked
  // name may contain spaces.
  void Dialog(const std::string& rest) {
    std::istringstream words(rest);
    std::string kind;
    words >> kind;
    std::string argument;
    std::getline(words >> std::ws, argument);
    if (kind == "pick") {
      script_.Dialogs.push_back({ScriptDialog::kPick, argument, 0});
    } else if (kind == "cancel") {
      script_.Dialogs.push_back({ScriptDialog::kCancel, {}, 0});
    } else if (kind == "fail") {
      const std::optional<uint32_t> value = ValueOf(kConditions, argument);
      if (!value) return Fail("unknown condition code '" + argument + "'");
      script_.Dialogs.push_back({ScriptDialog::kFail, {}, static_cast<uint16_t>(*value)});
    } else {
      Fail("dialog must be pick, cancel or fail");
    }
  }

  // Adds a scripted reply for one group, data type and message. Repeated lines for the same triple
  // append to its list, keeping script order.
  void Answer(const std::string& rest) {
    std::istringstream words(rest);
    std::string group, dat, msg, rc, cc;
    words >> group >> dat >> msg >> rc;
    // The condition is optional. "0" is no table name, so ValueOf reads it as the number 0; an
    // empty word would get the line refused.
    if (!(words >> cc)) cc = "0";
    const auto g = ValueOf(kGroups, group);
    const auto d = ValueOf(kDataTypes, dat);
    const auto m = ValueOf(kMessages, msg);
    const auto r = ValueOf(kResults, rc);
    const auto c = ValueOf(kConditions, cc);
    // Missing words are still empty and yield nullopt, so this one check covers both absent and
    // unknown words.
    if (!g || !d || !m || !r || !c) return Fail("answer needs GROUP DAT MSG RC [CC]");
    script_.Answers[{*g, static_cast<uint16_t>(*d), static_cast<uint16_t>(*m)}].push_back(
        {static_cast<uint16_t>(*r), static_cast<uint16_t>(*c)});
  }

  // Only records the message; callers must return themselves, and Line adds the line number.
  void Fail(const std::string& message) { error_ = message; }

  Script& script_;
  std::filesystem::path folder_;
  // Empty means that the current line was accepted.
  std::string error_;
  int seeds_ = 0;
};

}  // namespace

// Lines count from 1 and include blank and comment lines, so error numbers match the text. It
// returns a script even when lines were refused; callers learn of that from Errors.
Script ParseScript(const std::string& text, const std::filesystem::path& folder) {
  Script script;
  Parser parser(script, folder);
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) parser.Line(number, line);
  return script;
}

// Like the four functions below, gives the name without its TWAIN prefix, or hex for an unlisted
// code.
std::string GroupName(uint32_t group) {
  return NameOf(kGroups, group);
}
std::string DataTypeName(uint16_t dat) {
  return NameOf(kDataTypes, dat);
}
std::string MessageName(uint16_t msg) {
  return NameOf(kMessages, msg);
}
std::string ResultName(uint16_t rc) {
  return NameOf(kResults, rc);
}
std::string ConditionName(uint16_t cc) {
  return NameOf(kConditions, cc);
}

}  // namespace twaindouble

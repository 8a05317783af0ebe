#pragma once
// Which texts each line of a language file sets, in the order they are applied.
//
// The window code applies a language by walking LanguageTargets() (TLanguage::ApplyLanguage
// does the walk and hands every widget target to a TLanguageSink). The same control may
// appear twice: the later entry wins, which is how line 49 ends up on the page-properties
// instruction label (after line 13) and line 36 on the options compression label (after 17).
#include <QString>
#include <vector>

// The window a target belongs to.
enum TLanguageWindow {
  lwNone,            // the line is read but sets nothing
  lwMain,            // main window: menu bar, context menus, toolbar
  lwOptions,         // options window
  lwPageProperties,  // page-properties window
  lwImages,          // images window (and the pool entries created in it)
  lwInfo,            // info window
  lwDonation,        // donation window
};

// What of the named object the text sets.
enum TTargetKind {
  tkNotShown,           // read and not used: a missing line still stops the walk here
  tkCaption,            // text of a label, push button or check box
  tkHint,               // hint (tool tip) of a toolbar button
  tkMenu,               // title of a main menu of the menu bar
  tkMenuItem,           // text of a menu item (menu bar or context menu)
  tkSeparatorItem,      // the separator N1: "-" keeps it a separator, any other text turns
                        // it into an ordinary item with that text that does nothing
  tkTabCaption,         // caption of the tab of a tab page
  tkWindowTitle,        // title of the window itself; objectName is empty
  tkPoolButtonCaption,  // caption for the buttons of pool entries created from now on
};

struct TLanguageTarget {
  int line;                // the language line whose text is set
  TLanguageWindow window;  // where objectName is looked up
  QString objectName;      // the control's object name; empty for window titles
  TTargetKind kind;
};

// Every target in the order the texts are applied. Built once; valid for the whole run.
const std::vector<TLanguageTarget>& LanguageTargets();

// True for the targets whose text passes through the system code page on the way, so
// characters outside it are lost there: window titles and pool button captions.
bool PassesThroughCodePage(TTargetKind kind);

// Lines read where they are used rather than applied to a control. Callers pass these texts
// through the system code page as well (TLanguage::CodePageLanguageLine).
inline constexpr int kLineScanCountPrompt = 6;  // scan-count prompt: prompt text
inline constexpr int kLineScanCountTitle = 7;   // scan-count prompt: window title
inline constexpr int kLineZoomTitle = 8;        // zoom prompt: window title
inline constexpr int kLineZoomPrompt = 12;      // zoom prompt: prompt text
inline constexpr int kLinePromptOk = 68;        // OK button of the input prompt
inline constexpr int kLinePromptCancel = 69;    // Cancel button of the input prompt
inline constexpr int kLineNoPageSelected = 70;  // placing a pool image with no page selected

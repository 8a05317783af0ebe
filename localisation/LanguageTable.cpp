#include "localisation/LanguageTable.h"

namespace {

std::vector<TLanguageTarget> BuildTargets() {
  return {
      // The pool button captions come first; line 4 is read and not used.
      {2, lwImages, "SaveButton", tkPoolButtonCaption},
      {0, lwImages, "DeleteButton", tkPoolButtonCaption},
      {3, lwImages, "PlaceButton", tkPoolButtonCaption},
      {1, lwImages, "RotateButton", tkPoolButtonCaption},
      {4, lwNone, "", tkNotShown},
      // The options window's hidden sharpness label, never seen.
      {5, lwOptions, "Label4", tkCaption},
      {13, lwPageProperties, "Label4", tkCaption},
      {14, lwPageProperties, "Label7", tkCaption},
      {15, lwPageProperties, "Label14", tkCaption},
      {17, lwOptions, "Label12", tkCaption},
      {18, lwMain, "ToolButton3", tkHint},
      {19, lwOptions, "Button2", tkCaption},
      {21, lwMain, "ToolButton4", tkHint},
      {22, lwMain, "ToolButton1", tkHint},
      {23, lwMain, "ToolButton2", tkHint},
      {24, lwOptions, "CheckBox1", tkCaption},
      {5, lwOptions, "CheckBox2", tkCaption},
      {26, lwMain, "File1", tkMenu},
      {27, lwMain, "Exit1", tkMenuItem},
      {28, lwMain, "Scan1", tkMenu},
      {29, lwMain, "Options1", tkMenu},
      {29, lwMain, "Options2", tkMenuItem},
      {29, lwOptions, "", tkWindowTitle},
      {30, lwMain, "Acquire1", tkMenuItem},
      {31, lwMain, "SelectSource1", tkMenuItem},
      {32, lwMain, "Loadfromfile1", tkMenuItem},
      {33, lwMain, "N1", tkSeparatorItem},
      {34, lwMain, "Savetopds1", tkMenuItem},
      {35, lwOptions, "Label1", tkCaption},
      {36, lwOptions, "Label12", tkCaption},
      {37, lwOptions, "Label2", tkCaption},
      {38, lwOptions, "Label3", tkCaption},
      {39, lwOptions, "Label5", tkCaption},
      {40, lwMain, "NewProject1", tkMenuItem},
      {41, lwOptions, "CheckBox3", tkCaption},
      {42, lwMain, "ToolButton5", tkHint},
      {43, lwMain, "Windows1", tkMenu},
      {44, lwMain, "DocumentPropertiers1", tkMenuItem},
      {45, lwMain, "Images1", tkMenuItem},
      {46, lwPageProperties, "Label1", tkCaption},
      {47, lwPageProperties, "Label2", tkCaption},
      {48, lwPageProperties, "Label3", tkCaption},
      {49, lwPageProperties, "Label4", tkCaption},
      {50, lwPageProperties, "Label5", tkCaption},
      {51, lwPageProperties, "Label6", tkCaption},
      {52, lwPageProperties, "Button1", tkCaption},
      {53, lwPageProperties, "Button2", tkCaption},
      {53, lwMain, "Delete1", tkMenuItem},
      {54, lwPageProperties, "Button3", tkCaption},
      {54, lwMain, "Deleteimage1", tkMenuItem},
      {55, lwPageProperties, "Button4", tkCaption},
      {55, lwPageProperties, "Button6", tkCaption},
      {56, lwPageProperties, "CheckBox1", tkCaption},
      {57, lwMain, "Deletelabel1", tkMenuItem},
      {58, lwPageProperties, "TabSheet1", tkTabCaption},
      {59, lwPageProperties, "TabSheet2", tkTabCaption},
      {60, lwPageProperties, "", tkWindowTitle},
      {61, lwImages, "", tkWindowTitle},
      // The second set: the image menu's rotate item and the text tab's labels.
      {1, lwMain, "Rotate1", tkMenuItem},
      {47, lwPageProperties, "Label8", tkCaption},
      {48, lwPageProperties, "Label9", tkCaption},
      {50, lwPageProperties, "Label10", tkCaption},
      {51, lwPageProperties, "Label11", tkCaption},
      {62, lwPageProperties, "Button7", tkCaption},
      {63, lwPageProperties, "Button8", tkCaption},
      {64, lwMain, "Info1", tkMenu},
      {64, lwMain, "Info2", tkMenuItem},
      {64, lwInfo, "", tkWindowTitle},
      {65, lwMain, "ProfessionalMode1", tkMenuItem},
      {66, lwMain, "MakeaDonation1", tkMenuItem},
      {66, lwDonation, "", tkWindowTitle},
      {71, lwOptions, "Button4", tkCaption},
  };
}

}  // namespace

const std::vector<TLanguageTarget>& LanguageTargets() {
  // Built on the first call, which C++ makes safe even when threads race for it, and not during
  // static initialisation, so other static objects may call this in their constructors.
  static const std::vector<TLanguageTarget> targets = BuildTargets();
  return targets;
}

bool PassesThroughCodePage(TTargetKind kind) {
  return kind == tkWindowTitle || kind == tkPoolButtonCaption;
}

/*
 * Keeps the outline as entries linked by parent, child and sibling pointers and copies those links
 * into dictionaries on Store. Adopt gives each entry its registered dictionary before it is
 * linked, so an entry can refer to relatives that are not stored yet. Titles, targets and links
 * changed after Store reach the dictionaries only through another Store.
 */
#include "pdf/PdfOutline.h"

#include "pdf/PdfCodePage.h"
#include "pdf/PdfDoc.h"

TPdfOutlineEntry::TPdfOutlineEntry(TPdfDoc* doc, TPdfOutlineEntry* parent, bool expanded)
    : parent_(parent), doc_(doc), expanded_(expanded) {}

TPdfOutlineEntry* TPdfOutlineEntry::Adopt(std::unique_ptr<TPdfOutlineEntry> entry) {
  TPdfXref* xref = entry->doc_->GetXref();
  entry->Attach(xref->Register(TPdfDictionary::Create(xref)));
  // doc_ is read through entry before the argument takes the entry over, an order C++17
  // guarantees.
  return entry->doc_->AddOwnedObject(std::move(entry));
}

TPdfOutlineEntry* TPdfOutlineEntry::CreateEntry(TPdfOutlineEntry* parent) {
  if (parent == nullptr) throw Exception("CreateEntry --invalid parent.");
  return Adopt(
      std::unique_ptr<TPdfOutlineEntry>(new TPdfOutlineEntry(parent->doc_, parent, false)));
}

TPdfOutlineEntry* TPdfOutlineEntry::AppendChild() {
  TPdfOutlineEntry* child = CreateEntry(this);
  // Starts at this entry and climbs to the root: a first child under a root's only chapter raises
  // the chapter from 0 to 1 and the root from 1 to 2.
  for (TPdfOutlineEntry* entry = this; entry != nullptr; entry = entry->parent_) ++entry->count_;
  if (first_ == nullptr) first_ = child;
  if (last_ != nullptr) last_->next_ = child;
  // Takes the old last child, so it must come before last_ moves on.
  child->prev_ = last_;
  last_ = child;
  return child;
}

void TPdfOutlineEntry::SetTitle(std::string_view utf8) {
  title_ = PdfTextStringOfUtf8(utf8);
}

void TPdfOutlineEntry::StoreOwnKeys() {
  TPdfDictionary& data = *Data();
  // The sign carries the open state: three descendants give 3 when expanded and -3 when closed.
  data.Put("Count", std::make_unique<TPdfNumber>(expanded_ ? count_ : -count_));
  data.Put("Title", std::make_unique<TPdfText>(title_));
  // Readers need the way up as well; every entry below the root has a parent.
  if (parent_ != nullptr) data.Put("Parent", parent_->Data());
  if (dest_ != nullptr) data.Put("Dest", dest_->BuildArray());
  if (first_ != nullptr) data.Put("First", first_->Data());
  StoreChildren();
  if (last_ != nullptr) data.Put("Last", last_->Data());
  if (prev_ != nullptr) data.Put("Prev", prev_->Data());
  if (next_ != nullptr) data.Put("Next", next_->Data());
}

// Walks the children along their sibling chain, so long outlines do not nest calls per entry.
void TPdfOutlineEntry::StoreChildren() {
  for (TPdfOutlineEntry* child = first_; child != nullptr; child = child->next_) {
    // Calls StoreOwnKeys, not Store: Store also walks the later siblings, which this loop visits
    // itself. Calls nest only by depth in the tree.
    child->StoreOwnKeys();
  }
}

void TPdfOutlineEntry::Store() {
  StoreOwnKeys();
  for (TPdfOutlineEntry* sibling = next_; sibling != nullptr; sibling = sibling->next_) {
    sibling->StoreOwnKeys();
  }
}

TPdfOutlineRoot::TPdfOutlineRoot(TPdfDoc& doc) : TPdfOutlineEntry(&doc, nullptr, true) {}

TPdfOutlineRoot* TPdfOutlineRoot::CreateRoot(TPdfDoc& doc) {
  auto* root = static_cast<TPdfOutlineRoot*>(
      Adopt(std::unique_ptr<TPdfOutlineEntry>(new TPdfOutlineRoot(doc))));
  root->Data()->Put("Type", std::make_unique<TPdfName>("Outlines"));
  return root;
}

// The root has no title, parent, target or siblings, so it puts its own shorter set of keys, with
// the count always positive or zero.
void TPdfOutlineRoot::Store() {
  TPdfDictionary& data = *Data();
  data.Put("Count", std::make_unique<TPdfNumber>(Count()));
  if (First() != nullptr) data.Put("First", First()->Data());
  StoreChildren();
  if (Last() != nullptr) data.Put("Last", Last()->Data());
}

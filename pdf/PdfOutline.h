#pragma once
// The outline tree (bookmarks). Entries and the root are owned by their document and die
// with it; their dictionaries are registered when the entries are made.
#include <memory>
#include <string>
#include <string_view>

#include "pdf/PdfDestination.h"
#include "pdf/PdfWrapper.h"

class TPdfDoc;

class TPdfOutlineEntry : public TPdfDictionaryWrapper {
 public:
  // A new entry below the parent, owned by the parent's document. Refused with Exception
  // "CreateEntry --invalid parent." without a parent. Links are set by AppendChild.
  static TPdfOutlineEntry* CreateEntry(TPdfOutlineEntry* parent);

  // A new last child; raises Count on this entry and every ancestor.
  TPdfOutlineEntry* AppendChild();
  // Puts this entry's keys into its dictionary and stores its children and the siblings
  // after it.
  virtual void Store();

  TPdfOutlineEntry* Parent() const { return parent_; }
  TPdfOutlineEntry* Next() const { return next_; }
  TPdfOutlineEntry* Prev() const { return prev_; }
  TPdfOutlineEntry* First() const { return first_; }
  TPdfOutlineEntry* Last() const { return last_; }
  // The target (not owned: destinations belong to the document), or null.
  TPdfDestination* Dest() const { return dest_; }
  void SetDest(TPdfDestination* dest) { dest_ = dest; }
  TPdfDoc* Doc() const { return doc_; }
  // The title as the bytes of a PDF text string; SetTitle takes UTF-8 (PdfTextStringOfUtf8).
  const std::string& Title() const { return title_; }
  void SetTitle(std::string_view utf8);
  bool Expanded() const { return expanded_; }
  // Number of all descendants.
  int32_t Count() const { return count_; }

  TPdfCompanion* Companion() const { return companion_.get(); }
  void SetCompanion(std::unique_ptr<TPdfCompanion> companion) { companion_ = std::move(companion); }

 protected:
  TPdfOutlineEntry(TPdfDoc* doc, TPdfOutlineEntry* parent, bool expanded);
  // Registers a new dictionary for the entry and hands the entry to its document.
  static TPdfOutlineEntry* Adopt(std::unique_ptr<TPdfOutlineEntry> entry);
  void StoreChildren();

 private:
  void StoreOwnKeys();

  TPdfOutlineEntry* parent_;
  TPdfOutlineEntry* next_ = nullptr;
  TPdfOutlineEntry* prev_ = nullptr;
  TPdfOutlineEntry* first_ = nullptr;
  TPdfOutlineEntry* last_ = nullptr;
  TPdfDestination* dest_ = nullptr;
  TPdfDoc* doc_;
  std::string title_;
  bool expanded_;
  int32_t count_ = 0;
  std::unique_ptr<TPdfCompanion> companion_;
};

class TPdfOutlineRoot : public TPdfOutlineEntry {
 public:
  // The root of the document's outline (its dictionary has "Type" /Outlines), owned by the
  // document. TPdfDoc::NewDocument makes it in outline mode.
  static TPdfOutlineRoot* CreateRoot(TPdfDoc& doc);
  // Puts "Count", "First" and "Last" and stores the whole tree.
  void Store() override;

 private:
  explicit TPdfOutlineRoot(TPdfDoc& doc);
};

#pragma once
// An ordered list of PDF objects.
#include <span>
#include <vector>

#include "pdf/PdfObject.h"

class TPdfArray : public TPdfObject {
 public:
  // The manager (not owned, may be null) only resolves reference items on lookup.
  explicit TPdfArray(TPdfObjectMgr* manager = nullptr) : manager_(manager) {}
  static std::unique_ptr<TPdfArray> Create(TPdfObjectMgr* manager);
  // One TPdfNumber per value, in order.
  static std::unique_ptr<TPdfArray> CreateNumbers(TPdfObjectMgr* manager,
                                                  std::span<const int32_t> values);

  // Appends an object the array takes over: a direct object, or a reference object.
  // A null pointer is refused with EPdfInvalidValue "internal error. wrong object.".
  template <class T>
  T* Add(std::unique_ptr<T> item) {
    T* added = item.get();
    AddOwned(std::move(item));
    return added;
  }
  // Adds an object the array does not own: nothing happens when it already is one of the
  // items; an indirect object is added as a new reference. A null pointer or a direct object
  // held elsewhere is refused with EPdfInvalidValue "internal error. wrong object.".
  void Add(TPdfObject* item);

  int Count() const { return static_cast<int>(items_.size()); }
  // The item at the index, references resolved through the manager (null without one).
  TPdfObject* Item(int index) const;
  // The item as stored: a reference stays a TPdfVirtualObject.
  TPdfObject* RawItem(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
  // The first name item (resolved) whose value equals the text exactly, or null.
  TPdfObject* FindName(std::string_view text) const;
  // Removes (and destroys, when direct) the item FindName finds; reports whether one was.
  bool RemoveName(std::string_view text);

  TPdfObjectMgr* Manager() const { return manager_; }
  void WriteValue(std::ostream& stream) override;

 private:
  void AddOwned(std::unique_ptr<TPdfObject> item);
  TPdfObject* Resolve(TPdfObject* item) const;

  std::vector<std::unique_ptr<TPdfObject>> items_;
  TPdfObjectMgr* manager_;
};

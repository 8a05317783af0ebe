/*
 * Keeps an ordered list of owned PDF objects and writes it out between square brackets. Direct
 * objects are stored themselves, while an indirect object added by plain pointer is represented by
 * a new reference carrying its number. Lookups pass stored items through Resolve, so callers see
 * the target of a reference, whereas writing uses the items as stored.
 */
#include "pdf/PdfArray.h"

#include <algorithm>

#include "pdf/PdfErrors.h"

std::unique_ptr<TPdfArray> TPdfArray::Create(TPdfObjectMgr* manager) {
  return std::make_unique<TPdfArray>(manager);
}

std::unique_ptr<TPdfArray> TPdfArray::CreateNumbers(TPdfObjectMgr* manager,
                                                    std::span<const int32_t> values) {
  auto array = Create(manager);
  for (int32_t value : values) array->Add(std::make_unique<TPdfNumber>(value));
  return array;
}

void TPdfArray::AddOwned(std::unique_ptr<TPdfObject> item) {
  if (!item) throw EPdfInvalidValue("internal error. wrong object.");
  items_.push_back(std::move(item));
}

void TPdfArray::Add(TPdfObject* item) {
  if (item == nullptr) throw EPdfInvalidValue("internal error. wrong object.");
  // The identity test comes before the kind test, so passing a direct object that the array
  // already holds is a silent no-op instead of an error.
  const bool present = std::any_of(items_.begin(), items_.end(),
                                   [item](const auto& held) { return held.get() == item; });
  if (present) return;
  if (item->Kind() == okDirect) throw EPdfInvalidValue("internal error. wrong object.");
  items_.push_back(TPdfVirtualObject::CreateVirtual(item->Number()));
}

TPdfObject* TPdfArray::Resolve(TPdfObject* item) const {
  if (item->Kind() != okReference) return item;
  return manager_ != nullptr ? manager_->ObjectByNumber(item->Number()) : nullptr;
}

TPdfObject* TPdfArray::Item(int index) const {
  return Resolve(items_.at(static_cast<size_t>(index)).get());
}

TPdfObject* TPdfArray::FindName(std::string_view text) const {
  for (const auto& held : items_) {
    // An unresolvable reference gives null, which dynamic_cast passes on, so such items are
    // skipped like items of other types.
    auto* name = dynamic_cast<TPdfName*>(Resolve(held.get()));
    if (name != nullptr && name->Value() == text) return name;
  }
  return nullptr;
}

bool TPdfArray::RemoveName(std::string_view text) {
  TPdfObject* found = FindName(text);
  if (found == nullptr) return false;
  // Compares resolved pointers because the name may be held through a reference; erasing then
  // drops only that reference, not the name it leads to.
  auto held = std::find_if(items_.begin(), items_.end(), [this, found](const auto& item) {
    return Resolve(item.get()) == found;
  });
  items_.erase(held);
  return true;
}

void TPdfArray::WriteValue(std::ostream& stream) {
  stream.put('[');
  for (const auto& item : items_) {
    item->WriteTo(stream);
    stream.put(' ');
  }
  stream.put(']');
}

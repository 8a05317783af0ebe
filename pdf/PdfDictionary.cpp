/*
 * Keeps key/value pairs in a vector, so lookups are linear and output follows insertion order.
 * Both kinds of put end in PutOwned, which removes the key before appending and so keeps keys
 * unique. Indirect objects are stored as small reference objects holding a number, which Find
 * turns back into the real object through the manager.
 */
#include "pdf/PdfDictionary.h"

#include <algorithm>

#include "pdf/PdfErrors.h"
#include "pdf/PdfFormat.h"

TPdfDictionaryElement::TPdfDictionaryElement(std::string key, std::unique_ptr<TPdfObject> value,
                                             bool hidden)
    : key_(std::move(key)), value_(std::move(value)), hidden_(hidden) {
  // Tests the member because the parameter has already been moved from and is null by now.
  if (!value_) throw EPdfInvalidValue("internal error. wrong object.");
}

std::unique_ptr<TPdfDictionary> TPdfDictionary::Create(TPdfObjectMgr* manager) {
  return std::make_unique<TPdfDictionary>(manager);
}

TPdfObject* TPdfDictionary::Find(std::string_view key) const {
  for (const auto& element : elements_) {
    if (element->Key().Value() != key) continue;
    TPdfObject* value = element->Value();
    if (value->Kind() != okReference) return value;
    // Only one step is resolved: the manager's object is returned as it is.
    return manager_ != nullptr ? manager_->ObjectByNumber(value->Number()) : nullptr;
  }
  return nullptr;
}

TPdfNumber* TPdfDictionary::NumberOf(std::string_view key) const {
  // The cast applies to the object Find has resolved, so direct and indirect values are read
  // alike.
  return FindAs<TPdfNumber>(key);
}
TPdfReal* TPdfDictionary::RealOf(std::string_view key) const {
  return FindAs<TPdfReal>(key);
}
TPdfName* TPdfDictionary::NameOf(std::string_view key) const {
  return FindAs<TPdfName>(key);
}
TPdfText* TPdfDictionary::TextOf(std::string_view key) const {
  return FindAs<TPdfText>(key);
}
TPdfBoolean* TPdfDictionary::BooleanOf(std::string_view key) const {
  return FindAs<TPdfBoolean>(key);
}
TPdfDictionary* TPdfDictionary::DictionaryOf(std::string_view key) const {
  return FindAs<TPdfDictionary>(key);
}
TPdfArray* TPdfDictionary::ArrayOf(std::string_view key) const {
  return FindAs<TPdfArray>(key);
}

void TPdfDictionary::PutOwned(std::string_view key, std::unique_ptr<TPdfObject> value,
                              bool hidden) {
  // Checked before Remove, so a refused value leaves the old entry in place.
  if (!value) throw EPdfInvalidValue("internal error. wrong object.");
  // Destroys the old value, so pointers obtained earlier for a directly stored value dangle. The
  // key also moves to the end.
  Remove(key);
  elements_.push_back(
      std::make_unique<TPdfDictionaryElement>(std::string(key), std::move(value), hidden));
}

void TPdfDictionary::PutReference(std::string_view key, TPdfObject* value, bool hidden) {
  if (value == nullptr || value->Kind() == okDirect) {
    throw EPdfInvalidValue("internal error. wrong object.");
  }
  // The dictionary owns just this reference object, not the object it points to.
  PutOwned(key, TPdfVirtualObject::CreateVirtual(value->Number()), hidden);
}

void TPdfDictionary::Remove(std::string_view key) {
  auto found = std::find_if(elements_.begin(), elements_.end(),
                            [key](const auto& element) { return element->Key().Value() == key; });
  // Erasing one match is enough because keys are unique; the others keep their order.
  if (found != elements_.end()) elements_.erase(found);
}

void TPdfDictionary::WriteValue(std::ostream& stream) {
  WriteRaw("<<\r\n", stream);
  for (const auto& element : elements_) {
    // Skipped entries leave no trace: a dictionary with hidden entries only is written like an
    // empty one, as << and >> on two lines.
    if (element->Hidden()) continue;
    element->Key().WriteTo(stream);
    stream.put(' ');
    element->Value()->WriteTo(stream);
    WriteRaw("\r\n", stream);
  }
  WriteRaw(">>", stream);
}

#pragma once
// A dictionary of PDF objects that keeps its keys in the order they were put.
#include <vector>

#include "pdf/PdfArray.h"
#include "pdf/PdfObject.h"

class TPdfDictionary;

// One key/value pair. Hidden elements are found by lookups but never written.
class TPdfDictionaryElement {
 public:
  // A missing value is refused with EPdfInvalidValue "internal error. wrong object.".
  TPdfDictionaryElement(std::string key, std::unique_ptr<TPdfObject> value, bool hidden);

  const TPdfName& Key() const { return key_; }
  TPdfName& Key() { return key_; }
  TPdfObject* Value() const { return value_.get(); }
  bool Hidden() const { return hidden_; }

 private:
  TPdfName key_;
  std::unique_ptr<TPdfObject> value_;
  bool hidden_;
};

class TPdfDictionary : public TPdfObject {
 public:
  // The manager (not owned, may be null) only resolves reference values on lookup.
  explicit TPdfDictionary(TPdfObjectMgr* manager = nullptr) : manager_(manager) {}
  static std::unique_ptr<TPdfDictionary> Create(TPdfObjectMgr* manager);

  int Count() const { return static_cast<int>(elements_.size()); }
  const TPdfDictionaryElement& Element(int index) const {
    return *elements_.at(static_cast<size_t>(index));
  }

  // The value of the first element with exactly this key, a reference resolved through the
  // manager (null without one); null when the key is absent.
  TPdfObject* Find(std::string_view key) const;
  // Find taken as that kind; null when absent or of another kind.
  TPdfNumber* NumberOf(std::string_view key) const;
  TPdfReal* RealOf(std::string_view key) const;
  TPdfName* NameOf(std::string_view key) const;
  TPdfText* TextOf(std::string_view key) const;
  TPdfBoolean* BooleanOf(std::string_view key) const;
  TPdfDictionary* DictionaryOf(std::string_view key) const;
  TPdfArray* ArrayOf(std::string_view key) const;

  // Removes the key, then appends it with a value the dictionary takes over (a direct object
  // or a reference object). A null value is refused with EPdfInvalidValue
  // "internal error. wrong object." and the dictionary is unchanged.
  template <class T>
  T* Put(std::string_view key, std::unique_ptr<T> value) {
    T* put = value.get();
    PutOwned(key, std::move(value), false);
    return put;
  }
  // The same for an indirect object owned by the object manager: a reference is stored.
  // A null or direct object is refused as above.
  void Put(std::string_view key, TPdfObject* value) { PutReference(key, value, false); }
  // Put, with the element hidden from the written output.
  template <class T>
  T* PutHidden(std::string_view key, std::unique_ptr<T> value) {
    T* put = value.get();
    PutOwned(key, std::move(value), true);
    return put;
  }
  void PutHidden(std::string_view key, TPdfObject* value) { PutReference(key, value, true); }
  // Destroys the first element with that key, if any.
  void Remove(std::string_view key);

  TPdfObjectMgr* Manager() const { return manager_; }
  void WriteValue(std::ostream& stream) override;

 private:
  void PutOwned(std::string_view key, std::unique_ptr<TPdfObject> value, bool hidden);
  void PutReference(std::string_view key, TPdfObject* value, bool hidden);
  template <class T>
  T* FindAs(std::string_view key) const {
    return dynamic_cast<T*>(Find(key));
  }

  std::vector<std::unique_ptr<TPdfDictionaryElement>> elements_;
  TPdfObjectMgr* manager_;
};

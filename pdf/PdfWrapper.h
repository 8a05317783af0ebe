#pragma once
// The base of the wrappers that give named operations on one dictionary, and the table rows
// with which wrappers fill dictionaries.
#include <span>
#include <string_view>

#include "pdf/PdfDictionary.h"

struct TPDF_STR_TBL {
  std::string_view Key;
  std::string_view Name;
};

struct TPDF_INT_TBL {
  std::string_view Key;
  int32_t Value;
};

class TPdfDictionaryWrapper {
 public:
  TPdfDictionaryWrapper() = default;
  virtual ~TPdfDictionaryWrapper() = default;
  TPdfDictionaryWrapper(const TPdfDictionaryWrapper&) = delete;
  TPdfDictionaryWrapper& operator=(const TPdfDictionaryWrapper&) = delete;

  // Wraps the dictionary (not owned: the cross-reference table owns it).
  virtual void Attach(TPdfDictionary* dictionary) { data_ = dictionary; }
  TPdfDictionary* Data() const { return data_; }

  // Puts a TPdfName of each row's name under the row's key, in row order.
  static void PutNameTable(TPdfDictionary& dictionary, std::span<const TPDF_STR_TBL> rows);
  // Puts a TPdfNumber of each row's value under the row's key, in row order.
  static void PutNumberTable(TPdfDictionary& dictionary, std::span<const TPDF_INT_TBL> rows);

 private:
  TPdfDictionary* data_ = nullptr;
};

// The bare base of the report component.
class TAbstractPReport {
 public:
  virtual ~TAbstractPReport() = default;
};

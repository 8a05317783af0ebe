/*
 * Fills dictionaries from tables of keys and values, making a new object for each row, so that one
 * table can serve several dictionaries without sharing objects between them.
 */
#include "pdf/PdfWrapper.h"

void TPdfDictionaryWrapper::PutNameTable(TPdfDictionary& dictionary,
                                         std::span<const TPDF_STR_TBL> rows) {
  for (const TPDF_STR_TBL& row : rows) {
    dictionary.Put(row.Key, std::make_unique<TPdfName>(std::string(row.Name)));
  }
}

void TPdfDictionaryWrapper::PutNumberTable(TPdfDictionary& dictionary,
                                           std::span<const TPDF_INT_TBL> rows) {
  for (const TPDF_INT_TBL& row : rows) {
    dictionary.Put(row.Key, std::make_unique<TPdfNumber>(row.Value));
  }
}

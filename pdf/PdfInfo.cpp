/*
 * Fills the document information dictionary. Each setter first turns its argument into the bytes
 * of a string object, text and dates through different converters, and passes them to PutText, the
 * one place here that wraps them and touches the dictionary.
 */
#include "pdf/PdfInfo.h"

#include "pdf/PdfCodePage.h"

void TPdfInfo::PutText(std::string_view key, std::string text) {
  Data()->Put(key, std::make_unique<TPdfText>(std::move(text)));
}

void TPdfInfo::SetAuthor(std::string_view text) {
  PutText("Author", PdfTextStringOfUtf8(text));
}
void TPdfInfo::SetCreator(std::string_view text) {
  PutText("Creator", PdfTextStringOfUtf8(text));
}
void TPdfInfo::SetTitle(std::string_view text) {
  PutText("Title", PdfTextStringOfUtf8(text));
}
void TPdfInfo::SetSubject(std::string_view text) {
  PutText("Subject", PdfTextStringOfUtf8(text));
}
void TPdfInfo::SetKeywords(std::string_view text) {
  PutText("Keywords", PdfTextStringOfUtf8(text));
}
void TPdfInfo::SetCreationDate(TDateTime date) {
  PutText("CreationDate", PdfDateOf(date));
}
void TPdfInfo::SetModDate(TDateTime date) {
  PutText("ModDate", PdfDateOf(date));
}

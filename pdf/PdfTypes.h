#pragma once
// Entry header of the PDF object layer: objects, serialisation helpers, cross-reference
// table and file frame, and the writer's error classes.
#include "pdf/PdfArray.h"
#include "pdf/PdfCodePage.h"
#include "pdf/PdfDate.h"
#include "pdf/PdfDictionary.h"
#include "pdf/PdfErrors.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfStream.h"
#include "pdf/PdfXref.h"

# The Debian package, made by CPack from the install rules (scripts/package.sh). CPack rather
# than a debian/ folder: the install rules are already the one list of what goes where, and
# the version, licence and address come from the same CMake variables as the metadata.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "paperloom")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Paperloom developers")
set(CPACK_PACKAGE_CONTACT "The Paperloom developers <maintainers@paperloom.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scan paper and pictures into one PDF")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Paperloom turns scanned paper and picture files into one PDF document."
  "Pages come from a scanner (every SANE device) or from GIF, JPEG, BMP and"
  "TIFF files; in its page editor you arrange pages, place, move, size and"
  "rotate pictures and add text labels, and it writes a PDF with one JPEG"
  "image and an outline entry per page. The batch tool paperloom-cli does the"
  "same from the command line.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Library dependencies are read off the binaries; the SANE backends are what finds scanners.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_PREFIX}/${PAPERLOOM_INSTALL_PKGLIBDIR})
# Text recognition reads its language data from these (English and orientation by default).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsane1, sane-utils, tesseract-ocr-eng, tesseract-ocr-osd")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tesseract-ocr-deu, tesseract-ocr-fra, tesseract-ocr-spa")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

include(CPack)

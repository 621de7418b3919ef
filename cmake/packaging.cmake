# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, built with `cpack -G DEB` in the build folder. It holds everything that
# `cmake --install` installs, the engine module included, below /usr.

set(CPACK_PACKAGE_NAME vellumark)
set(CPACK_PACKAGE_VENDOR "Orrindale Software")
set(CPACK_PACKAGE_CONTACT "Orrindale Software <vellumark@orrindale.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://vellumark.orrindale.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop tool for editing, converting and protecting PDF files")
set(CPACK_PACKAGE_DESCRIPTION
    "Vellumark is a single-window tool for everyday work on PDF files. A PDF's
text is imported into a rich-text editor with its paragraphs, spacing,
alignment, fonts, colours and images, edited, and written out as a new PDF.
Around the editor stand conversions between PDF and images, Word documents,
plain text and Markdown; merging, splitting and page ranges; password
protection and unlocking; and a converter between TXT, MD, HTML, CSV, JSON
and XML.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Loaded at run time, so invisible to shlibdeps: the TIFF and WebP readers for image conversions,
# and the faces that show an imported PDF's fonts where those are not installed (metric twins of
# Arial, Times, Courier, Calibri and Cambria, and Latin Modern for Computer Modern). Liberation
# Mono is also what fontconfig gives for the editor's "Courier".
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS
    qt6-image-formats-plugins
    fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea fonts-lmodern)
# Further faces of each kind.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")

include(CPack)

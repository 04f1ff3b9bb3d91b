# Install and packaging rules for Quillo, on Linux and Windows. Included from the top-level
# CMakeLists.txt after the `quillo` executable is defined.
#
#   cmake --install <build> --prefix <prefix>     the installed tree (see README, "Installing and packaging")
#   cpack -G DEB      (in <build>, Linux)          quillo_<version>_<arch>.deb
#   cpack -G ZIP|NSIS (in <build>, Windows)        quillo-<version>-win64.zip / .exe installer
#
# Only the program is installed: no library, header or test executable of the project has an
# install rule.

include(GNUInstallDirs)

# The reverse-DNS application id: names the desktop entry and the AppStream metadata, and ties
# the two together (the metadata's <launchable> names the desktop entry).
set(QUILLO_APP_ID "io.github.fernhollow.Quillo")
# Date of the release named by project(VERSION); update the two together.
set(QUILLO_RELEASE_DATE "2026-12-15")
set(QUILLO_PACKAGE_MAINTAINER "Fernhollow <quillo@fernhollow.invalid>" CACHE STRING
    "Maintainer field of the Debian package (\"Name <address>\")")

# The images live where src/app/resource_path.cpp looks for them in the packaged form:
# <exe dir>/../share/quillo/assets. Refuse a layout (custom CMAKE_INSTALL_BINDIR/DATADIR) in which
# the installed program would not find them.
set(QUILLO_INSTALL_DATA_DIR "${CMAKE_INSTALL_DATADIR}/quillo")
file(RELATIVE_PATH _quillo_data_from_bin "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_FULL_DATADIR}/quillo")
if(NOT _quillo_data_from_bin STREQUAL "../share/quillo")
    message(FATAL_ERROR
        "The installed quillo looks for its images in <bin dir>/../share/quillo, but "
        "CMAKE_INSTALL_BINDIR=${CMAKE_INSTALL_BINDIR} and CMAKE_INSTALL_DATADIR=${CMAKE_INSTALL_DATADIR} "
        "put them in <bin dir>/${_quillo_data_from_bin}. Keep the defaults (bin, share).")
endif()

# --- Every platform: the program and its images --------------------------------------------------

install(TARGETS quillo
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
if(UNIX AND NOT APPLE)
    # The installed program finds Qt where it was linked from: no run path for a system Qt (the
    # .deb), the Qt folder's lib/ for a Qt outside the system folders. Replaces the
    # $ORIGIN:$ORIGIN/../lib that qt_standard_project_setup() sets, which points at folders the
    # install never fills (and which Debian's lintian reports as a custom library search path).
    set_target_properties(quillo PROPERTIES INSTALL_RPATH "" INSTALL_RPATH_USE_LINK_PATH ON)
endif()
# Only what the program loads at run time; the SVG sources and the desktop icons are not read by it.
install(FILES
            "${PROJECT_SOURCE_DIR}/assets/quillo.ico"
            "${PROJECT_SOURCE_DIR}/assets/quillo-boot.png"
        DESTINATION "${QUILLO_INSTALL_DATA_DIR}/assets")

# --- Linux (and other freedesktop systems): launcher entry, icons, AppStream metadata -----------

if(UNIX AND NOT APPLE)
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/linux/${QUILLO_APP_ID}.desktop"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    # hicolor/<N>x<N>/apps/quillo.png for every size scripts/make_assets.sh renders, and
    # hicolor/scalable/apps/quillo.svg.
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/assets/icons/hicolor"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons"
            FILES_MATCHING PATTERN "quillo.png" PATTERN "quillo.svg")

    # The README's screenshots (docs/screenshot-*.png in the repository), addressed as raw files
    # of the source repository: https://github.com/<owner>/<repo> becomes
    # https://raw.githubusercontent.com/<owner>/<repo>/HEAD/docs; any other host gets
    # <QUILLO_SOURCE_URL>/raw/HEAD/docs (GitLab, Gitea and Forgejo serve raw files there).
    string(REGEX REPLACE "/+$" "" _quillo_source_url "${QUILLO_SOURCE_URL}")
    if(_quillo_source_url MATCHES "^https://github\\.com/([^/]+)/([^/]+)$")
        set(QUILLO_SCREENSHOT_BASE_URL
            "https://raw.githubusercontent.com/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}/HEAD/docs")
    else()
        set(QUILLO_SCREENSHOT_BASE_URL "${_quillo_source_url}/raw/HEAD/docs")
    endif()
    configure_file("${PROJECT_SOURCE_DIR}/packaging/linux/${QUILLO_APP_ID}.metainfo.xml.in"
                   "${PROJECT_BINARY_DIR}/packaging/${QUILLO_APP_ID}.metainfo.xml" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/packaging/${QUILLO_APP_ID}.metainfo.xml"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
endif()

# --- Windows: embedded icon, Qt's runtime next to the program -----------------------------------
#
# Built here with MinGW-w64 as a cross build (scripts/windows.sh), and on Windows with MSVC or
# MinGW (docs/building.md). The executable is a GUI (WIN32) executable already: see
# qt_add_executable(quillo WIN32 ...) in CMakeLists.txt. Layout: <prefix>/bin/quillo.exe with Qt's
# DLLs and the compiler's runtime next to it, Qt's plugins where the deployment tool puts them, the
# images in <prefix>/share/quillo/assets: the packaged form of resource_path, as on Linux.

if(WIN32)
    # The icon Explorer and the taskbar show, and the version information, as resources of
    # quillo.exe. The script is generated so that it names the icon by its absolute path.
    enable_language(RC)
    set(QUILLO_WINDOWS_ICON "${PROJECT_SOURCE_DIR}/assets/quillo.ico")
    configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/quillo.rc.in"
                   "${PROJECT_BINARY_DIR}/packaging/quillo.rc" @ONLY)
    target_sources(quillo PRIVATE "${PROJECT_BINARY_DIR}/packaging/quillo.rc")
    set_property(SOURCE "${PROJECT_BINARY_DIR}/packaging/quillo.rc" APPEND PROPERTY
                 OBJECT_DEPENDS "${QUILLO_WINDOWS_ICON}")

    # The compiler's runtime. For MSVC, windeployqt would only copy the redistributable's installer
    # (vc_redist.x64.exe), so the runtime DLLs themselves come from InstallRequiredSystemLibraries
    # (msvcp140.dll, vcruntime140.dll, ... into bin/) and the ZIP runs as unpacked. For MinGW, the
    # DLLs the compiler names itself (windeployqt looks for them next to a g++.exe on the PATH,
    # which a cross build does not have).
    if(MSVC)
        set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION "${CMAKE_INSTALL_BINDIR}")
        include(InstallRequiredSystemLibraries)
    else()
        foreach(_quillo_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
            execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${_quillo_dll}
                            OUTPUT_VARIABLE _quillo_dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
            if(IS_ABSOLUTE "${_quillo_dll_path}" AND EXISTS "${_quillo_dll_path}")
                install(FILES "${_quillo_dll_path}" DESTINATION "${CMAKE_INSTALL_BINDIR}")
            else()
                message(FATAL_ERROR "The compiler does not know where its ${_quillo_dll} is")
            endif()
        endforeach()
    endif()

    # Qt's DLLs and plugins (platforms/qwindows.dll, imageformats/qico.dll, styles), copied into
    # the installed tree by Qt's deployment tool, windeployqt. In a cross build it is the toolkit's
    # Windows build of it, run through the build's emulator (Wine).
    set(_quillo_qt_bin_hints "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
    if(TARGET Qt6::qmake)
        get_target_property(_quillo_qmake Qt6::qmake LOCATION)
        if(_quillo_qmake)
            get_filename_component(_quillo_qmake_dir "${_quillo_qmake}" DIRECTORY)
            list(APPEND _quillo_qt_bin_hints "${_quillo_qmake_dir}")
        endif()
    endif()
    # Found again when the toolkit it was found beside has gone (the build pointed at another one).
    if(QUILLO_WINDEPLOYQT AND NOT EXISTS "${QUILLO_WINDEPLOYQT}")
        unset(QUILLO_WINDEPLOYQT CACHE)
    endif()
    find_program(QUILLO_WINDEPLOYQT NAMES windeployqt windeployqt.exe HINTS ${_quillo_qt_bin_hints}
                 NO_CMAKE_FIND_ROOT_PATH DOC "Qt's windeployqt, run on the installed quillo.exe")
    if(NOT QUILLO_WINDEPLOYQT)
        message(FATAL_ERROR "windeployqt not found next to Qt's other tools (${_quillo_qt_bin_hints}); "
                            "set QUILLO_WINDEPLOYQT to its path.")
    endif()
    set(_quillo_windeployqt ${QUILLO_WINDEPLOYQT})
    if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
        set(_quillo_windeployqt ${CMAKE_CROSSCOMPILING_EMULATOR} ${QUILLO_WINDEPLOYQT})
    endif()
    list(JOIN _quillo_windeployqt "\" \"" _quillo_windeployqt_command)
    # The program has no translations of its own and loads none of Qt's; it draws with the raster
    # engine, so no software OpenGL or Direct3D compiler either.
    install(CODE "
        set(_exe \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:quillo>\")
        message(STATUS \"Deploying Qt next to \${_exe}\")
        execute_process(
            COMMAND \"${_quillo_windeployqt_command}\" --no-translations --no-compiler-runtime
                    --no-opengl-sw --no-system-d3d-compiler --verbose 0 \"\${_exe}\"
            COMMAND_ERROR_IS_FATAL ANY)
    ")
    if(NOT MSVC AND CMAKE_STRIP)
        # The DLLs copied beside the program keep their symbols (Debian's MinGW runtime has its
        # debugging information too: libstdc++-6.dll is 23 MB with it, 2 MB without).
        install(CODE "
            file(GLOB_RECURSE _dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/*.dll\")
            foreach(_dll IN LISTS _dlls)
                execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${_dll}\" COMMAND_ERROR_IS_FATAL ANY)
            endforeach()
        ")
    endif()
endif()

# --- CPack ---------------------------------------------------------------------------------------

set(CPACK_PACKAGE_NAME "quillo")
set(CPACK_PACKAGE_VENDOR "Fernhollow")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Small, fast, dark-themed editor for plain-text documents")
set(CPACK_PACKAGE_HOMEPAGE_URL "${QUILLO_SOURCE_URL}")
set(CPACK_PACKAGE_CONTACT "${QUILLO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Quillo")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
    set(CPACK_GENERATOR "ZIP")
    find_program(QUILLO_MAKENSIS makensis DOC "NSIS compiler, for the Windows installer")
    if(QUILLO_MAKENSIS)
        list(APPEND CPACK_GENERATOR "NSIS")
    endif()
    # A Start menu entry "Quillo" for bin/quillo.exe.
    set(CPACK_PACKAGE_EXECUTABLES "quillo" "Quillo")
    set(CPACK_NSIS_PACKAGE_NAME "Quillo")
    set(CPACK_NSIS_DISPLAY_NAME "Quillo")
    set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/assets/quillo.ico")
    set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/assets/quillo.ico")
    # One backslash: CPACK_VERBATIM_VARIABLES passes the value through unchanged.
    set(CPACK_NSIS_INSTALLED_ICON_NAME "${CMAKE_INSTALL_BINDIR}\\quillo.exe")
    set(CPACK_NSIS_URL_INFO_ABOUT "${QUILLO_SOURCE_URL}")
    set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
    # A 64-bit installer for the 64-bit program, into the 64-bit Program Files (NSIS makes 32-bit
    # ones unless told otherwise).
    set(CPACK_NSIS_DEFINES "Target amd64-unicode")
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
elseif(UNIX AND NOT APPLE)
    set(CPACK_GENERATOR "DEB")
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_NAME "quillo")
    set(CPACK_DEBIAN_PACKAGE_SECTION "editors")
    set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLO_PACKAGE_MAINTAINER}")
    # The long description; CPack puts CPACK_PACKAGE_DESCRIPTION_SUMMARY before it as the synopsis.
    string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "Quillo edits plain-text files in tabs, in a quiet dark window. It reads malformed\n"
        "UTF-8 without losing the rest of the file, asks before closing unsaved changes and\n"
        "keeps a list of recently opened files.")
    # The Qt 6 runtime packages come from the libraries the program links: dpkg-shlibdeps (from
    # dpkg-dev) maps them to libqt6widgets6, libqt6gui6, libqt6core6 and the C/C++ runtime, with
    # the minimum versions their symbols files give. The X11 platform plugin and the .ico image
    # plugin the program loads at run time are part of libqt6gui6 in Debian 12; the Wayland
    # platform is a package of its own, recommended: a Wayland session without XWayland needs it.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
    find_program(QUILLO_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(QUILLO_DPKG_SHLIBDEPS)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    else()
        message(STATUS "dpkg-shlibdeps not found (package dpkg-dev): the .deb gets a fixed dependency list")
        set(CPACK_DEBIAN_PACKAGE_DEPENDS
            "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), libstdc++6, libc6")
    endif()
endif()

include(CPack)

# What ships and how it is packed (CPack; scripts/package.sh runs it in both
# trees): from the Linux tree two Debian packages, kelotorvane (the plugin
# file, the GStreamer element, kelo_render and kelo_bench) and obs-kelotorvane
# (the OBS module); from the Windows tree a zip of the DLL, the licence and the
# installing notes.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Kelo Torvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kelo Torvane, a real-time pixel-fire video effect")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Packing installs what is built; it builds nothing (scripts/package.sh builds
# the targets the packages hold, not every test).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
  # Notepad-friendly line ends for the two texts a VJ opens.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/INSTALLING.txt.in ${PROJECT_BINARY_DIR}/packaging/INSTALLING.txt
                 @ONLY NEWLINE_STYLE WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt @ONLY NEWLINE_STYLE WIN32)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/INSTALLING.txt ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME KeloTorvane-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  # Debian's place for the licence is the package's copyright file.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelotorvane
          RENAME copyright)
  install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelotorvane)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME kelotorvane)
  # One package per component: "main" (everything but the OBS module) is
  # kelotorvane, "obs" is obs-kelotorvane, Debian's habit for a plugin of
  # another program (it depends on libobs and on kelotorvane).
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL main)
  if(KELO_OBS_FOUND)
    list(APPEND CPACK_COMPONENTS_ALL obs)
  endif()
  set(CPACK_DEBIAN_MAIN_PACKAGE_NAME kelotorvane)
  set(CPACK_DEBIAN_OBS_PACKAGE_NAME obs-kelotorvane)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kelotorvane_1.0.0_amd64.deb, obs-kelotorvane_1.0.0_amd64.deb
  set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(CPACK_STRIP_FILES ON)
  set(KELO_PACKAGE_CONTACT "the Kelo Torvane developers" CACHE STRING "Maintainer field of the Debian package")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELO_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  # CPack puts the one summary above each as its first line.
  set(CPACK_DEBIAN_MAIN_DESCRIPTION
      "The FFGL 2.1 effect plugin Kelo Torvane with the kelotorvane GStreamer\n"
      "element that runs it in any pipeline, the renderer kelo_render (pictures,\n"
      "folders and videos to frames and clips) and the benchmark kelo_bench.")
  string(REPLACE ";" "" CPACK_DEBIAN_MAIN_DESCRIPTION "${CPACK_DEBIAN_MAIN_DESCRIPTION}")
  set(CPACK_DEBIAN_OBS_DESCRIPTION
      "The OBS Studio module kelo-torvane: the video filter Kelo Torvane, which runs\n"
      "the effect plugin of the kelotorvane package on OBS's own OpenGL context.")
  string(REPLACE ";" "" CPACK_DEBIAN_OBS_DESCRIPTION "${CPACK_DEBIAN_OBS_DESCRIPTION}")
  # The libraries the binaries link, worked out by dpkg-shlibdeps where the
  # machine has it (build-essential brings it); a drawing driver besides them,
  # which nothing links. ffmpeg (video in and out of kelo_render), GStreamer's
  # tools, base, good, ugly, libav, X and GL plugins (gst-launch-1.0,
  # videoconvert, the H.264 decoder and encoder, ximagesink, glupload: the
  # README's pipelines) and the label font of the contact sheets are
  # recommended, not required. The OBS module needs the plugin file of the
  # same version; OBS itself is recommended (libobs alone is what it links).
  find_program(KELO_DPKG_SHLIBDEPS dpkg-shlibdeps)
  set(KELO_MAIN_PACKAGE "kelotorvane (= ${PROJECT_VERSION})")
  if(KELO_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_MAIN_PACKAGE_DEPENDS "libgl1-mesa-dri")
    set(CPACK_DEBIAN_OBS_PACKAGE_DEPENDS "${KELO_MAIN_PACKAGE}")
  else()
    string(CONCAT CPACK_DEBIAN_MAIN_PACKAGE_DEPENDS
        "libc6, libstdc++6, libgcc-s1, libglew2.2, libopengl0, libegl1, libglx0, libgl1-mesa-dri, libstb0, libglib2.0-0,"
        " libpng16-16, libjpeg62-turbo, zlib1g,"
        " libgstreamer1.0-0 (>= 1.20), libgstreamer-plugins-base1.0-0 (>= 1.20), libgstreamer-gl1.0-0 (>= 1.20)")
    set(CPACK_DEBIAN_OBS_PACKAGE_DEPENDS
        "libc6, libstdc++6, libgcc-s1, libopengl0, libegl1, libobs0 (>= 29), ${KELO_MAIN_PACKAGE}")
  endif()
  string(CONCAT CPACK_DEBIAN_MAIN_PACKAGE_RECOMMENDS
      "ffmpeg, gstreamer1.0-tools, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-ugly,"
      " gstreamer1.0-libav, gstreamer1.0-x, gstreamer1.0-gl, fonts-dejavu-core")
  set(CPACK_DEBIAN_OBS_PACKAGE_RECOMMENDS "obs-studio")
endif()
include(CPack)

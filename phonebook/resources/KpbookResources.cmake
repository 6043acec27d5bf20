# What kpbook's resources need at build time, included by phonebook/CMakeLists.txt after
# kpbook_core and kpbook_resources:
# - the bitmaps and icons, drawn by tools/imagegen from the sources in images/ and included by
#   kpbook.rc through the generated kpbook_images.rc;
# - BuildVersion.h with KPBOOK_BUILD_VERSION_TEXT, on kpbook_core's include path;
# - kpbook.exe.manifest, which kpbook_exe.rc (the kpbook executable's own resources) embeds.
set(_resources ${CMAKE_CURRENT_LIST_DIR})
set(_generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(_imagegen ${PROJECT_SOURCE_DIR}/tools/imagegen)

# The image tool runs on the build machine (programs are not looked up in the cross root).
find_program(KORVIA_PYTHON3 NAMES python3 REQUIRED)

file(GLOB _image_sources CONFIGURE_DEPENDS ${_resources}/images/*.txt)
file(GLOB _imagegen_sources CONFIGURE_DEPENDS ${_imagegen}/*.py)
add_custom_command(OUTPUT ${_generated}/kpbook_images.rc
  COMMAND ${KORVIA_PYTHON3} ${_imagegen}/imagegen.py
          --table ${_resources}/images/images.list --sources ${_resources}/images
          --out ${_generated}/images --rc ${_generated}/kpbook_images.rc
  DEPENDS ${_resources}/images/images.list ${_image_sources} ${_imagegen_sources}
  COMMENT "Drawing the bitmaps and icons of kpbook"
  VERBATIM)
add_custom_target(kpbook_images DEPENDS ${_generated}/kpbook_images.rc)
add_dependencies(kpbook_resources kpbook_images)
target_include_directories(kpbook_resources INTERFACE ${_generated})

add_custom_target(kpbook_build_version
  COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION}
          -DBUILD_MARK=$<IF:$<CONFIG:Debug>,D,R> -DOUTPUT=${_generated}/BuildVersion.h
          -P ${_resources}/BuildVersion.cmake
  BYPRODUCTS ${_generated}/BuildVersion.h
  VERBATIM)
add_dependencies(kpbook_core kpbook_build_version)
target_include_directories(kpbook_core PUBLIC ${_generated})

# The manifest names the program's own version, the project version.
set(KORVIA_VERSION ${PROJECT_VERSION})
configure_file(${_resources}/kpbook.exe.manifest.in ${_generated}/kpbook.exe.manifest @ONLY)

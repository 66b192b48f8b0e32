# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# The panel's web engine as the tests and the benchmarks reach it, without linking it.
if(NOT TARGET kavex_test_engine)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    add_library(kavex_test_engine STATIC
        ${CMAKE_CURRENT_LIST_DIR}/EnginePage.cpp ${CMAKE_CURRENT_LIST_DIR}/EnginePage.h)
    set_target_properties(kavex_test_engine PROPERTIES AUTOMOC ON)
    get_filename_component(KAVEX_TEST_ENGINE_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
    target_include_directories(kavex_test_engine PUBLIC ${KAVEX_TEST_ENGINE_ROOT})
    target_link_libraries(kavex_test_engine PUBLIC Qt6::Widgets)
    if(TARGET kavex_webview)
        # Script in the page, loaded at run time once the plugin has brought the engine in.
        find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets)
        add_library(kavex_page_script MODULE ${CMAKE_CURRENT_LIST_DIR}/PageScript.cpp)
        target_link_libraries(kavex_page_script PRIVATE Qt6::Widgets Qt6::WebEngineWidgets)
        target_compile_definitions(kavex_test_engine PRIVATE
            KAVEX_PAGE_SCRIPT_MODULE="$<TARGET_FILE:kavex_page_script>")
        add_dependencies(kavex_test_engine kavex_page_script)
    else()
        target_compile_definitions(kavex_test_engine PRIVATE KAVEX_PAGE_SCRIPT_MODULE="")
    endif()
endif()

# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# The stand-in service and web site on loopback, for the tests, the benchmarks and the fuzzers.
if(NOT TARGET kavex_loopback)
    find_package(Threads REQUIRED)
    add_library(kavex_loopback STATIC
        ${CMAKE_CURRENT_LIST_DIR}/Loopback.h
        ${CMAKE_CURRENT_LIST_DIR}/LoopbackService.cpp ${CMAKE_CURRENT_LIST_DIR}/LoopbackService.h
        ${CMAKE_CURRENT_LIST_DIR}/LoopbackSite.cpp ${CMAKE_CURRENT_LIST_DIR}/LoopbackSite.h)
    get_filename_component(KAVEX_LOOPBACK_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
    target_include_directories(kavex_loopback PUBLIC ${KAVEX_LOOPBACK_ROOT})
    target_link_libraries(kavex_loopback PUBLIC Threads::Threads)
endif()

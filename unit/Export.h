#pragma once
// Marks what libPkg_ped05906.so exports: the entry points, the creation functions, the screen
// classes and the unit state. Everything else in the module is hidden (the build's default
// visibility).

#define PED_PKG_EXPORT __attribute__((visibility("default")))

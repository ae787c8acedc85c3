#pragma once
// Qt's image-format plugins, loaded on a pool thread while the start-up goes on.

namespace lumivant {

// Starts, on the global thread pool, the first look-up of an image format: it loads every plugin
// of Qt's imageformats folder (each with its libraries, tens of milliseconds). The main window's
// menu bar asks for a standard icon and would otherwise load them all on the GUI thread before the
// first paint. Needs the application object (its plugin paths); the pool is waited for on exit.
void preloadImageFormatPlugins();

} // namespace lumivant

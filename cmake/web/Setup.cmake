# The browser build, before Qt is looked for: included from the top-level
# CMakeLists.txt when the compiler is emscripten (scripts/web.sh).

# The wasm platform plugin is linked into the module, as every plugin of a
# static Qt is. Debian's Qt turns the automatic linking of static plugins
# off by default; without the platform plugin the page aborts at start.
set(QT_SKIP_AUTO_PLUGIN_INCLUSION OFF)

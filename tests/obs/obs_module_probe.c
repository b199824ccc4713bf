/* Loads one OBS module into a headless libobs (no video, no display) as OBS
 * loads a module at start, and prints what a user would look for: every log
 * line, then the filter it registered and its number of properties. The
 * package check (scripts/test-package.sh) builds it against the installed
 * libobs and runs it on the installed module.
 * Usage: obs_module_probe MODULE.so. Exit 0 when the module loads and
 * registers kelo_torvane_filter. */
#include <X11/Xlib.h>
#include <obs-nix-platform.h>
#include <obs.h>
#include <stdio.h>

static void printLine(int level, const char* format, va_list args, void* param) {
  (void)level;
  (void)param;
  vprintf(format, args);
  printf("\n");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: obs_module_probe MODULE.so\n");
    return 2;
  }
  base_set_log_handler(printLine, NULL);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "obs_module_probe: no X display (DISPLAY)\n");
    return 1;
  }
  obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
  obs_set_nix_platform_display(display);
  if (!obs_startup("en-US", NULL, NULL)) {
    fprintf(stderr, "obs_module_probe: libobs does not start\n");
    return 1;
  }
  obs_module_t* module = NULL;
  int status = 1;
  if (obs_open_module(&module, argv[1], NULL) != MODULE_SUCCESS) {
    printf("module: cannot open %s\n", argv[1]);
  } else if (!obs_init_module(module)) {
    printf("module: %s does not load\n", argv[1]);
  } else {
    const char* name = obs_source_get_display_name("kelo_torvane_filter");
    obs_properties_t* props = obs_get_source_properties("kelo_torvane_filter");
    int count = 0;
    for (obs_property_t* p = props ? obs_properties_first(props) : NULL; p; obs_property_next(&p)) ++count;
    printf("filter: %s\nproperties: %d\n", name ? name : "(none)", count);
    obs_properties_destroy(props);
    status = name ? 0 : 1;
  }
  obs_shutdown();
  XCloseDisplay(display);
  return status;
}

// The plugin's GL access goes through GLEW (static on Windows, Debian's shared
// GLEW on Linux).
#pragma once
#include <GL/glew.h>

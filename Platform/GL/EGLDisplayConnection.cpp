#include "EGLDisplayConnection.h"
#include "NSException.h"
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {
bool hasExtension(const char* list, const char* name) {
    if (!list)
        return false;
    const std::size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)); p += length)
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0'))
            return true;
    return false;
}

// Mesa's CPU renderer as an EGL device, when the machine lists one (a GPU machine lists both).
EGLDeviceEXT softwareDevice() {
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!queryDevices || !queryString)
        return EGL_NO_DEVICE_EXT;
    EGLint count = 0;
    if (!queryDevices(0, nullptr, &count) || count <= 0)
        return EGL_NO_DEVICE_EXT;
    std::vector<EGLDeviceEXT> devices(static_cast<std::size_t>(count));
    if (!queryDevices(count, devices.data(), &count))
        return EGL_NO_DEVICE_EXT;
    for (EGLint i = 0; i < count; ++i)
        if (hasExtension(queryString(devices[static_cast<std::size_t>(i)], EGL_EXTENSIONS), "EGL_MESA_device_software"))
            return devices[static_cast<std::size_t>(i)];
    return EGL_NO_DEVICE_EXT;
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

PFNEGLGETPLATFORMDISPLAYEXTPROC platformDisplayEntry() {
    // Through the extension entry point: the core eglGetPlatformDisplay is missing from some loaders.
    return reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
}
} // namespace

std::shared_ptr<EGLDisplayConnection> EGLDisplayConnection::get(bool software) {
    static std::mutex mutex;
    // Kept for the life of the process: terminating a display unloads the driver, and re-initialising costs more
    // than a context. Contexts still hold their connection, so none outlives the display it was made on.
    static auto* connections = new std::shared_ptr<EGLDisplayConnection>[2]; // never destroyed, see above
    std::lock_guard lock(mutex);

    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = platformDisplayEntry();
    // The software renderer gets a display of its own only where it is a separate device; elsewhere (no GPU, or
    // LIBGL_ALWAYS_SOFTWARE) the one surfaceless display already renders on the CPU.
    EGLDeviceEXT device = EGL_NO_DEVICE_EXT;
    if (software && getPlatformDisplay && hasExtension(clientExtensions, "EGL_EXT_platform_device"))
        device = softwareDevice();
    std::shared_ptr<EGLDisplayConnection>& slot = connections[device != EGL_NO_DEVICE_EXT ? 1 : 0];
    if (slot)
        return slot;

    EGLDisplay display = EGL_NO_DISPLAY;
    if (device != EGL_NO_DEVICE_EXT)
        display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
    else if (getPlatformDisplay && hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        NSException::raise("OpenGL context unavailable",
                           "no EGL display without a window system (EGL error " + hex(eglGetError()) + ")");
    auto connection = std::shared_ptr<EGLDisplayConnection>(new EGLDisplayConnection(display));
    slot = connection;
    return connection;
}

#pragma once
#include <memory>

struct Pix;

/// Owns one Leptonica PIX and destroys it when released.
class PVPixImage {
public:
    /// Takes ownership of `pix`. Raises NSInvalidArgumentException "pix == NULL".
    explicit PVPixImage(Pix* pix);
    static std::shared_ptr<PVPixImage> pixImageWithPIX(Pix* pix) { return std::make_shared<PVPixImage>(pix); }
    ~PVPixImage();

    Pix* pix() const { return pix_; }

    PVPixImage(const PVPixImage&) = delete;
    PVPixImage& operator=(const PVPixImage&) = delete;

private:
    Pix* pix_;
};

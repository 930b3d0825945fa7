/*
 * Applies a time stored at construction to a texture kept alive by shared ownership.
 */
#include "VLUpdateTexturesOperation.h"

#include "PMTexture.h"

void VLUpdateTexturesOperation::main() {
    if (texture_)
        texture_->setTime(tv_);
}

// The camera profile stage: the image through the camera profile's cube.
// kernel_lumivant_camera_profile, bound by CameraProfileKernel:
//   inTexture, outTexture  the chain's textures
//   camera_lut             the cube of State.input.camera.profile in State.input.space (camera profile cache)
#ifndef LMVT_CAMERA_PROFILE_H
#define LMVT_CAMERA_PROFILE_H

#include "framework/shaders/shared/LutLookup.h"

__kernel void kernel_lumivant_camera_profile(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture),
                                             LMVT_TEXTURE3D_IN(camera_lut)) {
    LMVT_TEXTURES(inTexture, outTexture, camera_lut);
    const int2 gid = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = texture_dim(outTexture);
    if (gid.x >= size.x || gid.y >= size.y)
        return;
    const float4 input = sampled_color(inTexture, size, gid);
    write_image(outTexture, gid, (float4)(lut3d_lookup(camera_lut, input.xyz), input.w));
}

#endif

// Film-damage patches over the picture, one to six per launch. kernel_lumivant_patchNN_overlay,
// bound by PatchNxKernel:
//   inTexture, outTexture  the picture (read at the item's own pixel when of the output's size,
//                          so a pass may run in place) and the texture written
//   patch, params, patch2, params2, ...  each patch image with its patch_params_t
//   damage_mask            multiplies every patch; 1 x 1: no mask
// Each patch is composited over the result of those before it (FilmPatch.h). The first item of a
// work group sets the patches up in local memory for the others.
#ifndef LMVT_FILM_DAMAGE_H
#define LMVT_FILM_DAMAGE_H

__kernel void kernel_lumivant_patch01_overlay(LMVT_TEXTURE2D_IN(inTexture),
        LMVT_TEXTURE2D_OUT(outTexture),
        LMVT_TEXTURE2D_IN(patch),
        __global const patch_params_t* params,
        LMVT_TEXTURE2D_IN(damage_mask)) {
    LMVT_TEXTURES(inTexture, outTexture, patch, damage_mask);
    const Texel2d texel = make_texel2d(outTexture);
    __local patch_setup_t setups[1];
    if (get_local_id(0) == 0 && get_local_id(1) == 0) {
        patch_setup(&setups[0], patch, texel.size, params);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (get_texel_boundary(texel))
        return;
    float4 color = sampled_color(inTexture, texel.size, texel.gid);
    color = patch_color_one(texel.gid, texel.size, color, patch, damage_mask, &setups[0]);
    write_image(outTexture, texel.gid, color);
}

__kernel void kernel_lumivant_patch02_overlay(LMVT_TEXTURE2D_IN(inTexture),
        LMVT_TEXTURE2D_OUT(outTexture),
        LMVT_TEXTURE2D_IN(patch),
        __global const patch_params_t* params,
        LMVT_TEXTURE2D_IN(patch2),
        __global const patch_params_t* params2,
        LMVT_TEXTURE2D_IN(damage_mask)) {
    LMVT_TEXTURES(inTexture, outTexture, patch, patch2, damage_mask);
    const Texel2d texel = make_texel2d(outTexture);
    __local patch_setup_t setups[2];
    if (get_local_id(0) == 0 && get_local_id(1) == 0) {
        patch_setup(&setups[0], patch, texel.size, params);
        patch_setup(&setups[1], patch2, texel.size, params2);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (get_texel_boundary(texel))
        return;
    float4 color = sampled_color(inTexture, texel.size, texel.gid);
    color = patch_color_one(texel.gid, texel.size, color, patch, damage_mask, &setups[0]);
    color = patch_color_one(texel.gid, texel.size, color, patch2, damage_mask, &setups[1]);
    write_image(outTexture, texel.gid, color);
}

__kernel void kernel_lumivant_patch03_overlay(LMVT_TEXTURE2D_IN(inTexture),
        LMVT_TEXTURE2D_OUT(outTexture),
        LMVT_TEXTURE2D_IN(patch),
        __global const patch_params_t* params,
        LMVT_TEXTURE2D_IN(patch2),
        __global const patch_params_t* params2,
        LMVT_TEXTURE2D_IN(patch3),
        __global const patch_params_t* params3,
        LMVT_TEXTURE2D_IN(damage_mask)) {
    LMVT_TEXTURES(inTexture, outTexture, patch, patch2, patch3, damage_mask);
    const Texel2d texel = make_texel2d(outTexture);
    __local patch_setup_t setups[3];
    if (get_local_id(0) == 0 && get_local_id(1) == 0) {
        patch_setup(&setups[0], patch, texel.size, params);
        patch_setup(&setups[1], patch2, texel.size, params2);
        patch_setup(&setups[2], patch3, texel.size, params3);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (get_texel_boundary(texel))
        return;
    float4 color = sampled_color(inTexture, texel.size, texel.gid);
    color = patch_color_one(texel.gid, texel.size, color, patch, damage_mask, &setups[0]);
    color = patch_color_one(texel.gid, texel.size, color, patch2, damage_mask, &setups[1]);
    color = patch_color_one(texel.gid, texel.size, color, patch3, damage_mask, &setups[2]);
    write_image(outTexture, texel.gid, color);
}

__kernel void kernel_lumivant_patch04_overlay(LMVT_TEXTURE2D_IN(inTexture),
        LMVT_TEXTURE2D_OUT(outTexture),
        LMVT_TEXTURE2D_IN(patch),
        __global const patch_params_t* params,
        LMVT_TEXTURE2D_IN(patch2),
        __global const patch_params_t* params2,
        LMVT_TEXTURE2D_IN(patch3),
        __global const patch_params_t* params3,
        LMVT_TEXTURE2D_IN(patch4),
        __global const patch_params_t* params4,
        LMVT_TEXTURE2D_IN(damage_mask)) {
    LMVT_TEXTURES(inTexture, outTexture, patch, patch2, patch3, patch4, damage_mask);
    const Texel2d texel = make_texel2d(outTexture);
    __local patch_setup_t setups[4];
    if (get_local_id(0) == 0 && get_local_id(1) == 0) {
        patch_setup(&setups[0], patch, texel.size, params);
        patch_setup(&setups[1], patch2, texel.size, params2);
        patch_setup(&setups[2], patch3, texel.size, params3);
        patch_setup(&setups[3], patch4, texel.size, params4);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (get_texel_boundary(texel))
        return;
    float4 color = sampled_color(inTexture, texel.size, texel.gid);
    color = patch_color_one(texel.gid, texel.size, color, patch, damage_mask, &setups[0]);
    color = patch_color_one(texel.gid, texel.size, color, patch2, damage_mask, &setups[1]);
    color = patch_color_one(texel.gid, texel.size, color, patch3, damage_mask, &setups[2]);
    color = patch_color_one(texel.gid, texel.size, color, patch4, damage_mask, &setups[3]);
    write_image(outTexture, texel.gid, color);
}

__kernel void kernel_lumivant_patch05_overlay(LMVT_TEXTURE2D_IN(inTexture),
        LMVT_TEXTURE2D_OUT(outTexture),
        LMVT_TEXTURE2D_IN(patch),
        __global const patch_params_t* params,
        LMVT_TEXTURE2D_IN(patch2),
        __global const patch_params_t* params2,
        LMVT_TEXTURE2D_IN(patch3),
        __global const patch_params_t* params3,
        LMVT_TEXTURE2D_IN(patch4),
        __global const patch_params_t* params4,
        LMVT_TEXTURE2D_IN(patch5),
        __global const patch_params_t* params5,
        LMVT_TEXTURE2D_IN(damage_mask)) {
    LMVT_TEXTURES(inTexture, outTexture, patch, patch2, patch3, patch4, patch5, damage_mask);
    const Texel2d texel = make_texel2d(outTexture);
    __local patch_setup_t setups[5];
    if (get_local_id(0) == 0 && get_local_id(1) == 0) {
        patch_setup(&setups[0], patch, texel.size, params);
        patch_setup(&setups[1], patch2, texel.size, params2);
        patch_setup(&setups[2], patch3, texel.size, params3);
        patch_setup(&setups[3], patch4, texel.size, params4);
        patch_setup(&setups[4], patch5, texel.size, params5);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (get_texel_boundary(texel))
        return;
    float4 color = sampled_color(inTexture, texel.size, texel.gid);
    color = patch_color_one(texel.gid, texel.size, color, patch, damage_mask, &setups[0]);
    color = patch_color_one(texel.gid, texel.size, color, patch2, damage_mask, &setups[1]);
    color = patch_color_one(texel.gid, texel.size, color, patch3, damage_mask, &setups[2]);
    color = patch_color_one(texel.gid, texel.size, color, patch4, damage_mask, &setups[3]);
    color = patch_color_one(texel.gid, texel.size, color, patch5, damage_mask, &setups[4]);
    write_image(outTexture, texel.gid, color);
}

__kernel void kernel_lumivant_patch06_overlay(LMVT_TEXTURE2D_IN(inTexture),
        LMVT_TEXTURE2D_OUT(outTexture),
        LMVT_TEXTURE2D_IN(patch),
        __global const patch_params_t* params,
        LMVT_TEXTURE2D_IN(patch2),
        __global const patch_params_t* params2,
        LMVT_TEXTURE2D_IN(patch3),
        __global const patch_params_t* params3,
        LMVT_TEXTURE2D_IN(patch4),
        __global const patch_params_t* params4,
        LMVT_TEXTURE2D_IN(patch5),
        __global const patch_params_t* params5,
        LMVT_TEXTURE2D_IN(patch6),
        __global const patch_params_t* params6,
        LMVT_TEXTURE2D_IN(damage_mask)) {
    LMVT_TEXTURES(inTexture, outTexture, patch, patch2, patch3, patch4, patch5, patch6, damage_mask);
    const Texel2d texel = make_texel2d(outTexture);
    __local patch_setup_t setups[6];
    if (get_local_id(0) == 0 && get_local_id(1) == 0) {
        patch_setup(&setups[0], patch, texel.size, params);
        patch_setup(&setups[1], patch2, texel.size, params2);
        patch_setup(&setups[2], patch3, texel.size, params3);
        patch_setup(&setups[3], patch4, texel.size, params4);
        patch_setup(&setups[4], patch5, texel.size, params5);
        patch_setup(&setups[5], patch6, texel.size, params6);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (get_texel_boundary(texel))
        return;
    float4 color = sampled_color(inTexture, texel.size, texel.gid);
    color = patch_color_one(texel.gid, texel.size, color, patch, damage_mask, &setups[0]);
    color = patch_color_one(texel.gid, texel.size, color, patch2, damage_mask, &setups[1]);
    color = patch_color_one(texel.gid, texel.size, color, patch3, damage_mask, &setups[2]);
    color = patch_color_one(texel.gid, texel.size, color, patch4, damage_mask, &setups[3]);
    color = patch_color_one(texel.gid, texel.size, color, patch5, damage_mask, &setups[4]);
    color = patch_color_one(texel.gid, texel.size, color, patch6, damage_mask, &setups[5]);
    write_image(outTexture, texel.gid, color);
}

#endif

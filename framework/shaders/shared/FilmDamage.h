// Film-damage patches over the picture, one to six per launch. kernel_lumivant_patchNN_overlay,
// bound by PatchNxKernel:
//   inTexture, outTexture  the picture (read at the item's own pixel when of the output's size,
//                          so a pass may run in place) and the texture written
//   patch1, params1, patch2, params2, ...  each patch image with its patch_params_t
//   damage_mask            multiplies every patch; 1 x 1: no mask
// Each patch is composited over the result of those before it (FilmPatch.h). The first item of a
// work group sets the patches up in local memory for the others.
#ifndef LMVT_FILM_DAMAGE_H
#define LMVT_FILM_DAMAGE_H

// X(k) for k = 1 ... n.
#define LMVT_EACH_PATCH_1(X) X(1)
#define LMVT_EACH_PATCH_2(X) LMVT_EACH_PATCH_1(X) X(2)
#define LMVT_EACH_PATCH_3(X) LMVT_EACH_PATCH_2(X) X(3)
#define LMVT_EACH_PATCH_4(X) LMVT_EACH_PATCH_3(X) X(4)
#define LMVT_EACH_PATCH_5(X) LMVT_EACH_PATCH_4(X) X(5)
#define LMVT_EACH_PATCH_6(X) LMVT_EACH_PATCH_5(X) X(6)

#define LMVT_PATCH_PARAMETERS(k) , LMVT_TEXTURE2D_IN(patch##k), __global const patch_params_t *params##k
#define LMVT_PATCH_TEXTURE(k) , patch##k
#define LMVT_PATCH_SETUP(k) patch_setup(&setups[k - 1], patch##k, texel.size, params##k);
#define LMVT_PATCH_DRAW(k) color = patch_color_one(texel.gid, texel.size, color, patch##k, damage_mask, &setups[k - 1]);

#define LMVT_PATCH_KERNEL(n)                                                                                           \
    __kernel void kernel_lumivant_patch0##n##_overlay(LMVT_TEXTURE2D_IN(inTexture), LMVT_TEXTURE2D_OUT(outTexture)    \
                                                          LMVT_EACH_PATCH_##n(LMVT_PATCH_PARAMETERS),                  \
                                                      LMVT_TEXTURE2D_IN(damage_mask)) {                                \
        LMVT_TEXTURES(inTexture, outTexture LMVT_EACH_PATCH_##n(LMVT_PATCH_TEXTURE), damage_mask);                   \
        const Texel2d texel = make_texel2d(outTexture);                                                                \
        __local patch_setup_t setups[n];                                                                               \
        if (get_local_id(0) == 0 && get_local_id(1) == 0) {                                                            \
            LMVT_EACH_PATCH_##n(LMVT_PATCH_SETUP)                                                                      \
        }                                                                                                              \
        barrier(CLK_LOCAL_MEM_FENCE);                                                                                  \
        if (get_texel_boundary(texel))                                                                                 \
            return;                                                                                                    \
        float4 color = sampled_color(inTexture, texel.size, texel.gid);                                               \
        LMVT_EACH_PATCH_##n(LMVT_PATCH_DRAW)                                                                           \
        write_image(outTexture, texel.gid, color);                                                                     \
    }

LMVT_PATCH_KERNEL(1)
LMVT_PATCH_KERNEL(2)
LMVT_PATCH_KERNEL(3)
LMVT_PATCH_KERNEL(4)
LMVT_PATCH_KERNEL(5)
LMVT_PATCH_KERNEL(6)

#endif

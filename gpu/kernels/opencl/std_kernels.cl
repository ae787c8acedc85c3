// The standard kernels of the library.

// Copies the source into the destination; resamples bilinearly when the sizes differ.
__kernel void kernel_lumivant_pass(LMVT_TEXTURE2D_IN(source), LMVT_TEXTURE2D_OUT(destination)) {
    LMVT_TEXTURES(source, destination);
    Texel2d t = make_texel2d(destination);
    if (get_texel_boundary(t)) {
        return;
    }
    write_image(destination, t.gid, sampled_color(source, t.size, t.gid));
}

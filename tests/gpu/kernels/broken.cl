// Does not compile: the build error and its log must reach the caller.
__kernel void kernel_broken(__global float* out) {
    out[0] = undefined_symbol_in_test;
}

#pragma once
// Every cv::Mat the process allocates from kLargeAllocationBytes up (decoded images, their float
// copies, encoder input) asks for transparent huge pages (app/LargeMemory.h). Installed once at
// start-up, before the first image is made; OpenCV's own allocator still allocates and frees.
namespace lumivant {

void install_large_mat_allocator();

} // namespace lumivant

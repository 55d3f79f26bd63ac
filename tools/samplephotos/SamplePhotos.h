#pragma once
// The sample photo library: a dozen generated landscape photos with the
// metadata a camera writes (Make, Model, DateTimeOriginal, the pixel size),
// for trying the application without photos of one's own.
//
// Every sample is made from its number alone, so the same number always gives
// the same picture; different numbers give visibly different scenes (time of
// day, hills, water, trees, houses). Files are named DSC_0001.JPG ... so they
// never collide with the IMG_nnnn.JPG copies the application stores, and each
// file's modification time is its capture time.

#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/ui/Image.h"

namespace samplephotos {

struct Camera {
    std::string make;
    std::string model;
};

struct Options {
    int count = 12;
    int width = 1600;
    int height = 1200;
};

// "DSC_0001.JPG" for 1.
std::string fileName(int number);
// The camera and capture time ("YYYY:MM:DD HH:MM:SS", local time) the sample
// claims.
Camera cameraFor(int number);
std::string captureTimeFor(int number);

// The scene of the sample as pixels (cairo ARGB32).
kit::Pixels drawScene(int number, int width, int height);
// The finished JPEG file of the sample; nullopt with the reason in *error.
std::optional<kit::Data> makePhoto(int number, int width, int height, std::string* error = nullptr);

// Creates the folder when needed and writes the samples it lacks (an existing
// file of a sample's name is left alone). Each file is written under a
// temporary name and renamed once complete. Answers how many were written;
// nullopt with the reason in *error.
std::optional<int> fillFolder(const std::string& folder, const Options& options,
                              std::string* error = nullptr);

}  // namespace samplephotos

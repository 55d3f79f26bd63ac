#pragma once
// The WGS-84 to GCJ-02 transform as an object that keeps its last result.
// transformLocation stores the converted position; getLat / getLon read it.

class LocationTool {
public:
    LocationTool() = default;

    // Converts (latitude, longitude) from WGS-84 to GCJ-02 and keeps the
    // result; a position outside China's box is kept unchanged.
    void transformLocation(double latitude, double longitude);
    bool outOfChina(double latitude, double longitude) const;
    double transformLat(double x, double y) const;
    double transformLon(double x, double y) const;
    double getLat() const { return mgLat_; }
    double getLon() const { return mgLon_; }

private:
    double mgLat_ = 0;
    double mgLon_ = 0;
};

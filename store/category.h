#pragma once

// A category of the service's catalogue that a product belongs to; never stored.

#include <string>

struct Category {
    Category(int id, std::string name, std::string parameterType)
        : id(id), name(std::move(name)), parameterType(std::move(parameterType)) {}

    int id;
    std::string name;
    std::string parameterType;
};

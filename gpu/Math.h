/*
 * Gives kernel arguments short float vectors that compute as Armadillo columns and whose parts
 * also answer to x, y, z and w. The numbers live once, in the Armadillo base; a property holds
 * just a pointer into its own vector, so a write through v.x shows at once in v(0). Those pointers
 * make an object larger than its floats, so a kernel argument needs memptr() and N * sizeof(float)
 * rather than the object's own address and size.
 */
#pragma once
// Small float vectors of kernel arguments: Armadillo fixed column vectors (components contiguous,
// every Armadillo operation available) whose components can also be named x, y, z, w.
#include <armadillo>

#include <initializer_list>

namespace lumivant::math {

// One named component of a vector: set, get and a modifiable reference, all bound to the
// component of the vector that owns the property.
class float_property {
public:
    explicit float_property(float* component) : component_(component) {}
    // A copied pointer would still refer to the other vector, so copying is deleted. For the same
    // reason a.x = b.x does not compile, as the deleted overload matches best; write a.x =
    // b.x.get().
    float_property(const float_property&) = delete;
    float_property& operator=(const float_property&) = delete;

    void set(const float& value) { *component_ = value; }
    float get() const { return *component_; }
    float& ref() { return *component_; }

    operator float() const { return *component_; }
    float_property& operator=(float value) {
        *component_ = value;
        return *this;
    }

private:
    float* component_;
};

namespace detail {
template <arma::uword N>
using fixed_vector = typename arma::Col<float>::template fixed<N>;
}

class float2 : public detail::fixed_vector<2> {
public:
    using base = detail::fixed_vector<2>;
    float2() : base(arma::fill::zeros) {}
    float2(std::initializer_list<float> values) : base(values) {}
    float2(float vx, float vy) : base({vx, vy}) {}
    template <typename Expr>
    float2(const arma::Base<float, Expr>& expr) : base(expr) {}
    // Written out because the uncopyable properties would otherwise leave the class without a copy
    // constructor. Only the numbers are copied; the initialisers of x and y run afresh and point
    // into the new vector.
    float2(const float2& other) : base(static_cast<const base&>(other)) {}
    float2& operator=(const float2& other) {
        base::operator=(static_cast<const base&>(other));
        return *this;
    }
    // A template never counts as the copy assignment operator, so the one above is needed as well.
    // Neither touches x and y, since a fixed vector's storage stays inside its object.
    template <typename Expr>
    float2& operator=(const arma::Base<float, Expr>& expr) {
        base::operator=(expr);
        return *this;
    }

    float_property x{this->memptr()};
    float_property y{this->memptr() + 1};
};

class float3 : public detail::fixed_vector<3> {
public:
    using base = detail::fixed_vector<3>;
    float3() : base(arma::fill::zeros) {}
    float3(std::initializer_list<float> values) : base(values) {}
    float3(float vx, float vy, float vz) : base({vx, vy, vz}) {}
    template <typename Expr>
    float3(const arma::Base<float, Expr>& expr) : base(expr) {}
    float3(const float3& other) : base(static_cast<const base&>(other)) {}
    float3& operator=(const float3& other) {
        base::operator=(static_cast<const base&>(other));
        return *this;
    }
    template <typename Expr>
    float3& operator=(const arma::Base<float, Expr>& expr) {
        base::operator=(expr);
        return *this;
    }

    // The base is built before the members, so memptr() is already valid here.
    float_property x{this->memptr()};
    float_property y{this->memptr() + 1};
    float_property z{this->memptr() + 2};
};

class float4 : public detail::fixed_vector<4> {
public:
    using base = detail::fixed_vector<4>;
    float4() : base(arma::fill::zeros) {}
    float4(std::initializer_list<float> values) : base(values) {}
    float4(float vx, float vy, float vz, float vw) : base({vx, vy, vz, vw}) {}
    template <typename Expr>
    float4(const arma::Base<float, Expr>& expr) : base(expr) {}
    float4(const float4& other) : base(static_cast<const base&>(other)) {}
    float4& operator=(const float4& other) {
        base::operator=(static_cast<const base&>(other));
        return *this;
    }
    template <typename Expr>
    float4& operator=(const arma::Base<float, Expr>& expr) {
        base::operator=(expr);
        return *this;
    }

    float_property x{this->memptr()};
    float_property y{this->memptr() + 1};
    float_property z{this->memptr() + 2};
    float_property w{this->memptr() + 3};
};

} // namespace lumivant::math

// The particle simulation: the pool's set-up and reset, spawning at a rate
// with each particle placed at its own moment of the frame, the per-frame
// update (motion, ageing, respawn, size and colour curves, fades, bounds) and
// the sprite and spark layers' own records and bounds.
#include "engine/render/particle_emitter.h"

#include "core/base/runtime_math.h"
#include "core/math/math_constants.h"
#include "core/natives/natives_operands.h"
#include "engine/gameplay/volumes.h"
#include "engine/world/package_helpers.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kParticleDegreesToRadians = 3.1415f / 180.0f;
constexpr float kParticleTurn = 65535.0f;
constexpr s32 kPitchDownUnits = 16384;
// A particle born older than its lifetime is spawned again in place; the
// repeats are bounded, since an initial age range above the lifetime would
// otherwise never end.
constexpr s32 kMaxParticleRespawns = 16;
// Set while a spawn repeats itself, so the repeated (virtual) spawns do not
// start a repeat loop of their own.
bool GParticleRespawnLoop = false;

// The rotator is first turned into a set of axes by rotating the identity frame, and V is then
// expressed through those axes; only direction matters, so no origin is added.
FVector RotateByRotator(const FVector& V, const FRotator& R)
{
    return V.TransformDirection(GMathConstants.IdentityCoords.RotateByRotator(R));
}

// Drops the whole part, so 1.5 gives 0.5 and any whole number gives 0. The curves use this to
// start over for each repeat.
float FractionOf(float X)
{
    return X - std::trunc(X);
}

// The clamp comes before the cast because converting a float outside 0 to 255 to a byte is
// undefined. The cast truncates: 127.5 becomes 127.
u8 ClampToByte(float Value)
{
    return u8(std::clamp(Value, 0.0f, 255.0f));
}

// The other emitter of the owner that Index names, or null.
UParticleEmitter* OwnerEmitter(AEmitter* Owner, s32 Index)
{
    if (Index < 0 || Index >= Owner->ParticleSystems.Num()) return nullptr;
    return Owner->ParticleSystems[Index];
}

// Its particle at SpawnCount modulo its used slots, or null.
const FParticle* SourceParticle(UParticleEmitter* Other, s32 SpawnCount)
{
    // The ActiveSlots test also keeps the modulo below from dividing by zero. With 5 used slots, a
    // SpawnCount of 7 picks slot 2. The slot is not tested for PF_Alive, so a dead particle's last
    // state can serve as the source.
    if (!Other || Other->ActiveSlots <= 0) return nullptr;
    const s32 Slot = SpawnCount % Other->ActiveSlots;
    return Slot < Other->Particles.Num() ? &Other->Particles[Slot] : nullptr;
}

} // namespace

// --- Set-up, reset and scaling.

void UParticleEmitter::FinishLoad()
{
    UObject::FinishLoad();
    // Initialize is virtual, so a sprite or spark emitter also builds its own extra state here.
    Initialize(ConfiguredMaxParticles);
}

void UParticleEmitter::DestroyObject()
{
    CleanUp();
    UObject::DestroyObject();
}

void UParticleEmitter::Initialize(s32 Count)
{
    // Emptied first so that a second call replaces the pool instead of adding to it. Zeroed slots
    // lack PF_Alive and so start out dead.
    Particles.Empty();
    // A negative count from script gives an empty pool.
    if (Count > 0) Particles.AddZeroed(Count);
    // Reset also clears Owner, so the caller has to set Owner after Initialize before anything can
    // spawn or update.
    Reset();
    for (s32 i = 0; i < 4; i++)
        InitVectorCopy[i] = InitVector[i];
    // Taken from the pool rather than from Count, so a negative Count leaves 0 here.
    MaxParticles = Particles.Num();
    EmitterFlags |= PEF_Initialised;
}

void UParticleEmitter::CleanUp()
{
    // MaxParticles keeps its old value, which is why spawning and updating also check
    // Particles.Num().
    Particles.Empty();
    NextParticle = ActiveSlots = 0;
    EmitterFlags &= ~u32(PEF_Initialised);
}

void UParticleEmitter::Reset()
{
    // The particles themselves are left as they are: with ActiveSlots at 0 the update visits none
    // of them, and each slot is rewritten when the ring reaches it again.
    ActiveSlots = NextParticle = SpawnCount = 0;
    bStopSpawning = 0;
    EmitterFlags &= ~u32(PEF_Finished | PEF_WarmedUp);
    Owner = nullptr;
    // Both draws advance the shared seeded sequence, so their order and number must stay the same
    // on both peers.
    ResetValueA = ResetRangeA.Draw();
    ResetValueB = ResetRangeB.Draw();
}

void UParticleEmitter::Scale(float Factor)
{
    // The ranges are changed in place, so calls add up: Scale(2) followed by Scale(3) leaves them
    // six times as large.
    for (FParticleRangeVector* Ranges : {&BoxRange, &StartSizeRange, &StartVelocityRange})
        for (FParticleRange* R : {&Ranges->X, &Ranges->Y, &Ranges->Z})
        {
            R->Min *= Factor;
            R->Max *= Factor;
        }
    // Only the radius is a length; X and Y of PolarRange are angles and must not be scaled.
    PolarRange.Z.Min *= Factor;
    PolarRange.Z.Max *= Factor;
    // A limit of 0 stays 0 and so still means no limit.
    for (float& Limit : MaxVelocity)
        Limit *= Factor;
}

// --- Spawning.

void UParticleEmitter::AdvanceRing()
{
    // With 4 slots and NextParticle at 3, ActiveSlots becomes 4 and NextParticle wraps to 0, so
    // the oldest slot is overwritten next. MaxParticles must be above 0 here; both callers cap
    // their loops at MaxParticles, so an empty pool never gets this far.
    ActiveSlots = std::max(ActiveSlots, NextParticle + 1);
    NextParticle = (NextParticle + 1) % MaxParticles;
}

bool UParticleEmitter::CanSpawnInto(s32 Slot) const
{
    // Draws no random number, so a refused spawn leaves the seeded sequence where it was.
    return ConfiguredMaxParticles != 0 && Owner && !bStopSpawning && LifetimeRange.Max > 0.0f && Slot >= 0 &&
           Slot < Particles.Num();
}

// Example: Fraction 0.5, Rate 10 and Seconds 0.25 give a Total of 3, so three particles and a
// carry of 0. Gap is 0.1 and First is 0.25 + 0.05 - 0.1 = 0.2, so they are born 0.2, 0.1 and 0
// seconds before the end of the frame.
float UParticleEmitter::SpawnParticles(float Fraction, float Rate, float Seconds)
{
    // The carried fraction is dropped here, not kept for later.
    if (Rate <= 0.0f || !Owner) return 0.0f;
    const float Total = Fraction + Seconds * Rate;
    // A negative Total is rounded downwards: -0.5 gives a Whole of -1 and a carry of 0.5, with
    // nothing spawned.
    const float Whole = std::trunc(Total >= 0.0f ? Total : Total - 1.0f);
    // Uses the uncapped Whole, so particles beyond the pool size are dropped rather than carried
    // over.
    const float NewFraction = Total - Whole;
    const float Gap = 1.0f / Rate;
    const float First = Seconds + Gap * Fraction - Gap;
    // Compared as floats: a huge count is capped before it becomes an integer.
    const s32 Count = Whole < 0.0f ? 0 : Whole >= float(MaxParticles) ? MaxParticles : s32(Whole);
    const FVector NoOffset = {0.0f, 0.0f, 0.0f, 0.0f};
    for (s32 i = 0; i < Count; i++)
    {
        // The spawn already accounts for the time lived within this frame. PF_SkipAge stops the
        // update that follows from ageing and moving the particle a second time.
        SpawnParticle(NextParticle, PF_SkipAge, 0, NoOffset, First - float(i) * Gap);
        AdvanceRing();
    }
    return NewFraction;
}

void UParticleEmitter::SpawnParticle(s32 Slot, u32 InParticleFlags, u32 SpawnFlags, const FVector& Offset,
                                     float Seconds)
{
    if (!CanSpawnInto(Slot)) return;
    FParticle& P = Particles[Slot];
    const float T = Seconds;

    // 1. The start shape.
    FVector Location = StartOffset;
    switch (StartShape)
    {
    case 0:
        Location = Location + BoxRange.Draw();
        break;
    case 1:
    {
        FVector Direction;
        // The direction is drawn before the radius; swapping them would change the seeded
        // sequence.
        RandomUnitVector(Direction);
        Location = Location + Direction * SphereRadiusRange.Draw();
        break;
    }
    case 2:
    {
        // The polar angle is measured from the Z axis: polar 0 points straight along +Z, while
        // azimuth 0, polar 90 and radius 10 give about (10, 0, 0).
        const float Azimuth = PolarRange.X.Draw() * kParticleDegreesToRadians;
        const float Polar = PolarRange.Y.Draw() * kParticleDegreesToRadians;
        const float Radius = PolarRange.Z.Draw();
        Location =
            Location + FVector{Radius * std::cos(Azimuth) * std::sin(Polar),
                               Radius * std::sin(Azimuth) * std::sin(Polar), Radius * std::cos(Polar), 0.0f};
        break;
    }
    default:
        break;
    }

    // 2. Positions taken from another emitter's particles.
    SpawnCount++;
    // SpawnCount has already been raised, so the first spawn after Reset looks at index 1. Step 9
    // uses the same count, so when both indices name one emitter, place and velocity come from the
    // same particle.
    if (LocationFromEmitter >= 0)
        if (const FParticle* From = SourceParticle(OwnerEmitter(Owner, LocationFromEmitter), SpawnCount))
            Location = Location + (From->Location - Owner->Location);

    // 3. The start rotation.
    auto Rotate = [&](const FVector& V)
    {
        switch (RotationSource)
        {
        case 1:
            // The emitter's own offset is applied first and the owner's rotation second; rotations
            // do not commute, so the order matters.
            return RotateByRotator(RotateByRotator(V, RotationOffset), Owner->Rotation);
        case 2:
            return RotateByRotator(V, RotationOffset);
        case 3:
        {
            FRotator Facing = RotationDirection.ToRotator();
            if (bPitchDown == 1) Facing.Pitch -= kPitchDownUnits;
            return RotateByRotator(V, Facing);
        }
        default:
            return V;
        }
    };
    // Done before placement, so the start shape turns about its own origin and not about the
    // world's.
    Location = Rotate(Location);

    // 4. Placement.
    if (CoordinateSpace == 0 && !(SpawnFlags & PSF_NoOwnerPlace))
        Location = Location + Owner->Location + Owner->Velocity * T;
    if (!(SpawnFlags & PSF_NoSpawnOffset))
        Location = Location + FVector{SpawnOffset[0], SpawnOffset[1], SpawnOffset[2], 0.0f};
    Location = Location + Offset;
    // Step 10 moves only Location, so OldLocation and SpawnLocation keep the birthplace.
    P.Location = P.OldLocation = P.SpawnLocation = Location;

    // 5. The drawn values, in this order on both peers.
    const FVector Scale = ColorScaleRange.Draw();
    P.ColorScale[0] = Scale.X;
    P.ColorScale[1] = Scale.Y;
    P.ColorScale[2] = Scale.Z;
    P.Velocity = StartVelocityRange.Draw();
    P.Lifetime = LifetimeRange.Draw();
    // The drawn initial age only makes the particle older; the motion steps use T alone, so it
    // does not move the particle further along its path.
    P.Age = InitialAgeRange.Draw() + T;
    P.Reserved = 0.0f;
    // Assigned, not or-ed, so a PF_Resting left by the slot's previous particle is cleared.
    P.ParticleFlags = InParticleFlags | PF_Alive;
    P.InvRate = RateRange.Draw();

    // 6. Size.
    P.StartSize = StartSizeRange.Draw();
    // All three sizes have been drawn by now even though two are replaced, so the flag does not
    // shift the seeded sequence.
    if (EmitterFlags & PEF_UniformSize) P.StartSize.Y = P.StartSize.Z = P.StartSize.X;
    P.Size = P.StartSize;

    // 7, 8. Velocity: acceleration over the time already lived, the rotation,
    // then the start direction.
    P.Velocity = Rotate(P.Velocity + Acceleration * T);
    // Modes 1 and 2 multiply axis by axis: velocity (10, 10, 10) with direction (0, 0, 1) becomes
    // (0, 0, -10) in mode 1 and (0, 0, 10) in mode 2. Mode 3 keeps the velocity and adds a drawn
    // speed along the direction.
    if (VelocityMode != 0)
    {
        const FVector Direction =
            (CoordinateSpace == 1 ? P.Location : Owner->Location - P.Location).NormalOrZero();
        switch (VelocityMode)
        {
        case 1:
            P.Velocity = {-(P.Velocity.X * Direction.X), -(P.Velocity.Y * Direction.Y),
                          -(P.Velocity.Z * Direction.Z), 0.0f};
            break;
        case 2:
            P.Velocity = {P.Velocity.X * Direction.X, P.Velocity.Y * Direction.Y, P.Velocity.Z * Direction.Z,
                          0.0f};
            break;
        case 3:
            P.Velocity = P.Velocity + Direction * StartSpeedRange.Draw();
            break;
        default:
            break;
        }
    }

    // 9. Velocity inherited from another emitter's particles.
    if (VelocityFromEmitter >= 0)
        if (const FParticle* From = SourceParticle(OwnerEmitter(Owner, VelocityFromEmitter), SpawnCount))
        {
            // Drawn only when a source particle exists, so the random sequence depends on the
            // other emitter's state. The result is added after Rotate, so the inherited velocity
            // is not rotated.
            const FVector Factor = InheritVelocityRange.Draw();
            P.Velocity = P.Velocity + FVector{From->Velocity.X * Factor.X, From->Velocity.Y * Factor.Y,
                                              From->Velocity.Z * Factor.Z, 0.0f};
        }

    // 10. The motion over the time already lived.
    P.Location = P.Location + P.Velocity * T;
    // A drawn rate of 4 is stored as 0.25; the test avoids dividing by zero.
    if (P.InvRate != 0.0f) P.InvRate = 1.0f / P.InvRate;

    // 11. Spin, with a chance per axis of turning the other way.
    P.StartSpin = StartSpinRange.Draw();
    P.SpinRate = SpinRateRange.Draw();
    float* Rate[3] = {&P.SpinRate.X, &P.SpinRate.Y, &P.SpinRate.Z};
    // One random number is drawn per axis even when its chance is 0, so changing a chance does not
    // shift later draws.
    for (s32 i = 0; i < 3; i++)
        if (SpinReverseChance[i] > appSeededFrand()) *Rate[i] = -*Rate[i];
    // From turns to rotation units, for example 0.5 turns to 32767.5.
    P.StartSpin = P.StartSpin * kParticleTurn;
    P.SpinRate = P.SpinRate * kParticleTurn;

    // 12. Sub-image.
    if (EmitterFlags & PEF_RandomSubImage)
        P.SubImage = SubImageLast != 0 ? s32(FParticleRange{float(SubImageFirst), float(SubImageLast)}.Draw())
                                       : s32(appSeededFrand() * float(SubImagesU * SubImagesV));
    else
        P.SubImage = -1;

    // 13. Born past its lifetime: spawned again in place (through the slot,
    // so a subclass's own record follows), as a bounded loop.
    if (!GParticleRespawnLoop)
    {
        // The flag is shared by all emitters and must be cleared again after the loop; a return in
        // between would switch repeats off everywhere.
        GParticleRespawnLoop = true;
        float Remaining = T;
        const FVector NoOffset = {0.0f, 0.0f, 0.0f, 0.0f};
        // P still refers to the slot after each repeat, since spawning never resizes the pool, so
        // the conditions test the newest particle. The Lifetime test also keeps appFmod from a
        // zero divisor.
        for (s32 i = 0; i < kMaxParticleRespawns && (P.ParticleFlags & PF_Alive) && P.Lifetime != 0.0f &&
                        P.Age > P.Lifetime;
             i++)
        {
            // With 0.5 seconds to account for and a lifetime of 0.2, whole lives are skipped and
            // the next particle is born 0.1 seconds ago.
            Remaining = appFmod(Remaining, P.Lifetime);
            SpawnParticle(Slot, 0, 0, NoOffset, Remaining);
        }
        GParticleRespawnLoop = false;
    }

    // 14.
    EmitterFlags &= ~u32(PEF_Finished);
}

// --- The update.

float UParticleEmitter::SizeCurveAt(float X) const
{
    // The curve starts from an implied point at time 0 with scale 1, and the points must be in
    // ascending time. With a first point of scale 3 at 0.5, X = 0.25 gives 2. Beyond the last
    // point the answer is 1, not the last scale.
    float TimeBefore = 0.0f, Before = 1.0f;
    for (const FParticleSizePoint& Point : SizeCurve)
    {
        if (Point.Time >= X)
        {
            // A point at time 0 is taken as it is. Otherwise the divisor is positive, because the
            // loop has already passed every point before X.
            const float Factor = Point.Time == 0.0f ? 1.0f : (X - TimeBefore) / (Point.Time - TimeBefore);
            return Before + (Point.Scale - Before) * Factor;
        }
        TimeBefore = Point.Time;
        Before = Point.Scale;
    }
    return 1.0f;
}

FColor UParticleEmitter::ColorCurveAt(float X) const
{
    // Works as SizeCurveAt does, but starts from opaque white and returns to it after the last
    // point.
    float TimeBefore = 0.0f;
    FColor Before = {255, 255, 255, 255};
    for (const FParticleColorPoint& Point : ColorCurve)
    {
        if (Point.Time >= X)
        {
            const float Factor = Point.Time == 0.0f ? 1.0f : (X - TimeBefore) / (Point.Time - TimeBefore);
            auto Blend = [Factor](u8 A, u8 B)
            { return ClampToByte(float(A) + (float(B) - float(A)) * Factor); };
            return {Blend(Before.R, Point.Color.R), Blend(Before.G, Point.Color.G),
                    Blend(Before.B, Point.Color.B), Blend(Before.A, Point.Color.A)};
        }
        TimeBefore = Point.Time;
        Before = Point.Color;
    }
    return {255, 255, 255, 255};
}

s32 UParticleEmitter::UpdateParticles(float Seconds)
{
    const float T = Seconds;
    BoundsMin = BoundsMax = {0.0f, 0.0f, 0.0f, 0.0f};
    bBoundsValid = 0;
    if (!Owner) return 0;

    const s32 LastEmitter = Owner->ParticleSystems.Num() - 1;
    // The clamped index is written back to the field: with three emitters, an index of 5 becomes 2
    // and stays so. Negative indices keep meaning none.
    for (s32* Index : {&LocationFromEmitter, &VelocityFromEmitter, &OtherEmitterC})
        if (*Index >= 0) *Index = std::min(*Index, LastEmitter);

    float Rate;
    // ActiveSlots does not shrink as particles die, so the filling rate ends for good, until a
    // reset, once every slot has been used. Automatic example: 100 slots with lifetimes from 1 to
    // 3 seconds give 50 a second.
    if (ActiveSlots < MaxParticles)
        Rate = (EmitterFlags & PEF_AutomaticRate)
                   ? float(MaxParticles) / ((LifetimeRange.Min + LifetimeRange.Max) * 0.5f)
                   : InitialParticlesPerSecond;
    else
        Rate = ParticlesPerSecond;
    // Runs before the loop so that newborn particles get their size, colour and place in the
    // bounds in this same frame.
    if (Rate > 0.0f && !bStopSpawning) SpawnFraction = SpawnParticles(SpawnFraction, Rate, T);

    const FCoords OwnerFrame = GMathConstants.IdentityCoords.RotateByRotator(Owner->Rotation);
    const FVector NoOffset = {0.0f, 0.0f, 0.0f, 0.0f};
    s32 Dead = 0;
    const s32 Slots = std::min({ActiveSlots, MaxParticles, Particles.Num()});
    for (s32 i = 0; i < Slots; i++)
    {
        FParticle& P = Particles[i];
        if (!(P.ParticleFlags & PF_Alive))
        {
            Dead++;
            continue;
        }
        // A resting particle stops moving but still ages and dies. In coordinate space 1 the
        // resting flag is ignored.
        bool bMoves = !((P.ParticleFlags & PF_Resting) && CoordinateSpace != 1);
        if (P.ParticleFlags & PF_SkipAge)
        {
            P.ParticleFlags &= ~u32(PF_SkipAge);
            bMoves = false;
        }
        else
            P.Age += T;

        if (P.Age <= P.Lifetime)
        {
            if (bMoves)
            {
                P.Velocity = P.Velocity + Acceleration * T;
                P.OldLocation = P.Location;
                P.Location = P.Location + P.Velocity * T;
            }
        }
        else if (!(EmitterFlags & PEF_Respawn))
        {
            // Skipping the rest keeps a particle that has just died out of the bounds and saves
            // its random draws.
            P.ParticleFlags &= ~u32(PF_Alive);
            Dead++;
            continue;
        }
        else
        {
            // The time past the end of life carries into the new particle: age 2.3 with lifetime 2
            // and no initial age means born 0.3 seconds ago. The code below then reads the new
            // particle through the same P.
            const float Over = InitialAgeRange.Draw() + P.Age - P.Lifetime;
            SpawnParticle(i, 0, 0, NoOffset, P.Lifetime != 0.0f ? appFmod(Over, P.Lifetime) : 0.0f);
        }

        const float Age = P.Age, Life = P.Lifetime;
        const float U = Life != 0.0f ? std::clamp(Age / Life, 0.0f, 1.0f) : 0.0f;

        float SizeFactor = 1.0f;
        // The shrink form depends on age in seconds, so the size is halved at age 1. The curve
        // form uses the share of life instead: with one repeat, U = 0.75 becomes 1.5 and reads the
        // curve at 0.5.
        if ((EmitterFlags & PEF_UseSizeCurve) && (EmitterFlags & PEF_SizeShrinks))
            SizeFactor = 1.0f / (Age + 1.0f);
        else if ((EmitterFlags & PEF_UseSizeCurve) && Life != 0.0f)
            SizeFactor = SizeCurveAt(FractionOf(U * (SizeCurveRepeats + 1.0f)));
        // Computed afresh from StartSize, so the factors do not build up from frame to frame.
        P.Size = P.StartSize * SizeFactor;
        if (SizeFactorX > 0.0f) P.Size.X *= SizeFactorX;
        if (SizeFactorY > 0.0f) P.Size.Y *= SizeFactorY;

        float C[4] = {255.0f, 255.0f, 255.0f, 255.0f};
        if ((EmitterFlags & PEF_UseColorCurve) && Life != 0.0f)
        {
            const FColor Curve = ColorCurveAt(FractionOf(U * (ColorCurveRepeats + 1.0f)));
            C[0] = Curve.R;
            C[1] = Curve.G;
            C[2] = Curve.B;
            // Outside colour mode 1 the curve's alpha is ignored and alpha starts from 255.
            if (ColorMode == 1) C[3] = Curve.A;
        }
        for (s32 k = 0; k < 3; k++)
        {
            C[k] *= P.ColorScale[k];
            if (EmitterFlags & PEF_UseColorScaleBytes) C[k] *= float(ColorScaleBytes[k]) / 255.0f;
        }

        const float* Weights = nullptr;
        float W = 0.0f;
        // Fade-out is tested first and wins where the two fades overlap. With a start of 1 and a
        // lifetime of 3, age 2 gives W = 127.5, so a weight of 1 takes half of the full range off
        // a channel. The last test avoids a zero divisor.
        if ((EmitterFlags & PEF_FadeOut) && Age > FadeOutStart && FadeOutStart != Life)
        {
            W = (Age - FadeOutStart) / (Life - FadeOutStart) * 255.0f;
            Weights = FadeOutColor;
        }
        else if ((EmitterFlags & PEF_FadeIn) && Age < FadeInEnd && FadeInEnd != 0.0f)
        {
            W = (FadeInEnd - Age) / FadeInEnd * 255.0f;
            Weights = FadeInColor;
        }
        // While fading, mode 2 replaces the curve and scale colours with a fixed grey and fades by
        // alpha alone.
        if (Weights && ColorMode == 2)
            P.Color = {127, 127, 127, u8(255 - s32(W * Weights[3]))};
        else
        {
            // Mode 1 fades through alpha only; the remaining modes darken all four channels by
            // their own weights.
            if (Weights && ColorMode == 1)
                C[3] -= W * Weights[3];
            else if (Weights)
                for (s32 k = 0; k < 4; k++)
                    C[k] -= W * Weights[k];
            // Clamped whatever the mode: a colour scale above 1 must not wrap.
            P.Color = {ClampToByte(C[0]), ClampToByte(C[1]), ClampToByte(C[2]), ClampToByte(C[3])};
        }

        // The box is kept in world space, so owner-relative places are rotated and moved first. It
        // covers particle centres only; the subclasses widen it afterwards.
        if (CoordinateSpace <= 2)
        {
            const FVector At = CoordinateSpace == 1
                                   ? P.Location.TransformDirection(OwnerFrame) + Owner->Location
                                   : P.Location;
            if (!bBoundsValid)
            {
                // The first live particle starts the box; otherwise it would always stretch to the
                // world origin.
                BoundsMin = BoundsMax = At;
                bBoundsValid = 1;
            }
            else
            {
                BoundsMin = {std::min(BoundsMin.X, At.X), std::min(BoundsMin.Y, At.Y),
                             std::min(BoundsMin.Z, At.Z), 0.0f};
                BoundsMax = {std::max(BoundsMax.X, At.X), std::max(BoundsMax.Y, At.Y),
                             std::max(BoundsMax.Z, At.Z), 0.0f};
            }
        }

        float* V[3] = {&P.Velocity.X, &P.Velocity.Y, &P.Velocity.Z};
        // Applied after this frame's move, so the limit takes effect on the next one. The absolute
        // value keeps the clamp's lower bound below its upper bound even for a negative setting.
        for (s32 k = 0; k < 3; k++)
            if (MaxVelocity[k] != 0.0f)
                *V[k] = std::clamp(*V[k], -std::fabs(MaxVelocity[k]), std::fabs(MaxVelocity[k]));
        // Drawn for every particle still alive, even when the ranges are zero. A loss of 0.5 over
        // 0.1 seconds turns a speed of 100 into 95.
        const FVector Loss = VelocityLossRange.Draw();
        P.Velocity = P.Velocity -
                     FVector{P.Velocity.X * Loss.X, P.Velocity.Y * Loss.Y, P.Velocity.Z * Loss.Z, 0.0f} * T;

        // Compared squared to avoid a square root. The flag lasts until the slot is spawned into
        // again.
        if (RestingSpeedSquared != 0.0f && P.Velocity.SizeSquared() < RestingSpeedSquared)
            P.ParticleFlags |= PF_Resting;
    }

    // Never below 1, even if the whole curve is smaller. The shrink form needs no search because
    // its factor does not exceed 1 for ages of 0 or more.
    MaxSizeScale = 1.0f;
    if ((EmitterFlags & PEF_UseSizeCurve) && !(EmitterFlags & PEF_SizeShrinks))
        for (const FParticleSizePoint& Point : SizeCurve)
            MaxSizeScale = std::max(MaxSizeScale, Point.Scale);

    // The first part holds while some used slot is alive. A burst that fills its pool and then has
    // a ParticlesPerSecond of 0 therefore finishes when its last particle dies, provided
    // PEF_Respawn is off.
    const bool bGoingOn =
        (Dead < MaxParticles && Dead != ActiveSlots) || Rate != 0.0f || (EmitterFlags & PEF_Respawn);
    if (bGoingOn)
        EmitterFlags &= ~u32(PEF_Finished);
    else
        EmitterFlags |= PEF_Finished;
    return ActiveSlots - Dead;
}

s32 UParticleEmitter::Render(FRenderInterface* RI, void* SceneView, void* DrawContext)
{
    (void)RI, (void)SceneView, (void)DrawContext;
    EmitterFlags &= ~u32(PEF_Started);
    return 0;
}

// --- Script natives.

u32 UParticleEmitter::execInitialize(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Count = ReadParam<s32>(Stack);
    FinishParms(Stack);
    Initialize(Count);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UParticleEmitter, Initialize, 799)

u32 UParticleEmitter::execSpawnParticle(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Capped at the pool size, since a larger count would only overwrite particles made by this
    // same call.
    const s32 Count = std::clamp(ReadParam<s32>(Stack), 0, MaxParticles);
    FinishParms(Stack);
    const FVector NoOffset = {0.0f, 0.0f, 0.0f, 0.0f};
    for (s32 i = 0; i < Count; i++)
    {
        // Born at this moment without PF_SkipAge, so the next update ages and moves it by its full
        // step.
        SpawnParticle(NextParticle, 0, 0, NoOffset, 0.0f);
        AdvanceRing();
    }
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UParticleEmitter, SpawnParticle, 892)

// --- Sprites and sparks.

void USpriteEmitter::Initialize(s32 Count)
{
    UParticleEmitter::Initialize(Count);
    FacingNormal = FacingAxis.NormalOrZero();
    // Set before any particle can spawn, because the flag is read at spawn time.
    if (FacingMode == 0) EmitterFlags |= PEF_UniformSize;
}

void USpriteEmitter::CleanUp()
{
    UParticleEmitter::CleanUp();
}

// The box grows by Pad on every side.
static void WidenParticleBounds(UParticleEmitter* Emitter, float Pad)
{
    const FVector Grow = {Pad, Pad, Pad, 0.0f};
    // With no live particle this widens an empty box at the origin, so bBoundsValid must be
    // checked before the box is used.
    Emitter->BoundsMin = Emitter->BoundsMin - Grow;
    Emitter->BoundsMax = Emitter->BoundsMax + Grow;
}

s32 USpriteEmitter::UpdateParticles(float Seconds)
{
    const s32 Alive = UParticleEmitter::UpdateParticles(Seconds);
    // Both ends are compared because a range may be given either way round. With a largest size of
    // 8 and a MaxSizeScale of 1.5 the box grows by 12.
    float Largest = std::max(StartSizeRange.X.Min, StartSizeRange.X.Max);
    if (!(EmitterFlags & PEF_UniformSize))
        Largest = std::max({Largest, StartSizeRange.Y.Min, StartSizeRange.Y.Max});
    WidenParticleBounds(this, Largest * MaxSizeScale);
    return Alive;
}

void USparkEmitter::Initialize(s32 Count)
{
    // Must come first: it sets the MaxParticles that sizes the spark records below.
    UParticleEmitter::Initialize(Count);
    // The larger bound is truncated, so 5.9 gives 5 segments, and anything lower than 2 gives 2.
    SegmentCount = std::max(2, s32(std::max(SegmentRange.Min, SegmentRange.Max)));
    SegmentVertices = LineVertices = 2 * SegmentCount;
    LineCount = SegmentCount;
    Sparks.Empty();
    if (MaxParticles > 0) Sparks.AddZeroed(MaxParticles);
}

void USparkEmitter::CleanUp()
{
    UParticleEmitter::CleanUp();
    Sparks.Empty();
}

void USparkEmitter::SpawnParticle(s32 Slot, u32 InParticleFlags, u32 SpawnFlags, const FVector& Offset,
                                  float Seconds)
{
    // Nothing is drawn for a spawn that did not happen.
    if (!CanSpawnInto(Slot)) return;
    // Repeats inside the base call come back through this override. The record written below then
    // replaces theirs and matches the particle that finally remains in the slot.
    UParticleEmitter::SpawnParticle(Slot, InParticleFlags, SpawnFlags, Offset, Seconds);
    if (Slot >= Sparks.Num()) return;
    FSpark& Spark = Sparks[Slot];
    Spark.DrawA = SparkRangeA.Draw();
    Spark.Step = SparkRangeB.Draw();
    // Read after the base has applied the motion already lived, so the record starts from the
    // particle's current place and velocity.
    Spark.Start = Particles[Slot].Location;
    Spark.Velocity = Particles[Slot].Velocity;
}

s32 USparkEmitter::UpdateParticles(float Seconds)
{
    const s32 Alive = UParticleEmitter::UpdateParticles(Seconds);
    WidenParticleBounds(this, MaxSizeScale);
    return Alive;
}

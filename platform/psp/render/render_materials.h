// The material applicators: the small objects through which SetMaterial
// turns an engine material into GE state. The standard applicator sets the
// texture stage and fragment state by the material's kind; the glow-mask
// applicator lets only glowing surfaces through, in their glow colour; the
// silhouette applicator draws everything untextured in black fog. Each Apply
// costs a walk of the material's modifier chain and a few cached compares.
#pragma once

class UMaterial;
class FPSPRenderInterface;
struct PSPMaterialRecord;

class PSPMaterialApplicator
{
public:
    explicit PSPMaterialApplicator(FPSPRenderInterface& InOwner) : Owner(InOwner) {}
    virtual ~PSPMaterialApplicator() = default;
    virtual void Apply(UMaterial* Material) = 0;

protected:
    FPSPRenderInterface& Owner;
};

// Makes the standard, glow-mask and silhouette applicators of a render
// interface in its Applicators[0..2]; the release frees them.
void InstallMaterialApplicators(FPSPRenderInterface& Owner);
void ReleaseMaterialApplicators(FPSPRenderInterface& Owner);

// The first bitmap under a combiner: through its first material's
// modifiers, else through the combiner found there, and so on (a missing
// combiner and a chain that leads back to itself fail "newCombiner"). The
// modifiers' settings are gathered into Record.
UMaterial* PSPFirstCombinerBitmap(UMaterial* Combiner, PSPMaterialRecord& Record);

// Pose evaluation of the skeletal instance: channels sampled into per-bone
// records, the records blended into the persistent local pose, the local pose
// turned into bone frames with lip sync, scale and local overrides, and the
// frames chained from parent to child with aim and world overrides. Also the
// aim decay and bounds refresh that the animation update runs around its
// channel advance, and the mesh-to-world matrix.
//
// The per-evaluation work lists are scratch arrays shared by every instance
// and never shrunk, so a steady-state evaluation does not allocate.
#include "core/base/runtime_helpers.h"
#include "core/base/runtime_math.h"
#include "core/core_startup.h"
#include "core/io/block_file.h"
#include "core/math/math_constants.h"
#include "core/math/matrix.h"
#include "engine/actor/actor.h"
#include "engine/mesh/key_tracks.h"
#include "engine/mesh/lip_sync.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/world/level.h"

#include <algorithm>

namespace
{

// One sampled (or tween-blended) local bone pose and where it came from.
struct FBoneSample
{
    FQuat Rotation;
    FVector Position;
    s32 Bone;
    s32 Channel;
};

// One decoded key track.
struct FTrackSample
{
    FQuat Rotation;
    FVector Position;
};

// Per-bone marks of BoneSet.
constexpr u8 BONE_Unset = 0;
constexpr u8 BONE_Set = 1;
// Set for the whole skeleton when a tweening channel finds no sequence info. Both the reference
// pose fallback and the partial-weight base in BlendSamples test for BONE_Unset, so this mark
// makes them leave the previous evaluation's pose in place.
constexpr u8 BONE_KeepPrevious = 2;

// The scratch arrays; a restart within the process resets the heap under
// them, so Core forgets them then.
struct FPoseScratch
{
    TArray<FBoneSample> Samples;
    TArray<u8> BoneMarks; // BoneSet for every bone, then InChannelSubtree
    TArray<FTrackSample> Tracks;

    FPoseScratch()
    {
        appForgetArrayAtRestart(&Samples);
        appForgetArrayAtRestart(&BoneMarks);
        appForgetArrayAtRestart(&Tracks);
    }
};

// The instance is built at the first call, so the constructor registers the three arrays for
// restart a single time.
FPoseScratch& Scratch()
{
    static FPoseScratch Instance;
    return Instance;
}

// Count elements of trivially copyable T, keeping the capacity once grown.
template <class T> T* UseScratch(TArray<T>& Array, s32 Count)
{
    // Growing discards the old elements, and Num is set without constructing anything, so a caller
    // has to write an element before reading it. A pointer from an earlier call on the same array
    // is dead once the array grows.
    if (Array.Max() < Count) Array.Empty(Count);
    Array.FArray::Num = Count;
    return Array.GetData();
}

float QuatDot(const FQuat& A, const FQuat& B)
{
    return A.X * B.X + A.Y * B.Y + A.Z * B.Z + A.W * B.W;
}

// Slerp of A toward B (B first flipped to A's hemisphere), normalised; the
// identity when the blend nearly vanishes.
FQuat BlendRotation(const FQuat& A, FQuat B, float Weight)
{
    // Q and -Q are the same rotation, so a negative dot product means the blend would take the
    // long way round. Flipping B turns a dot of -0.5 into 0.5 and gives the short arc.
    if (QuatDot(B, A) < 0.0f) B = {-B.X, -B.Y, -B.Z, -B.W};
    FQuat Q = FQuat::Slerp(A, B, Weight);
    const float SizeSquared = QuatDot(Q, Q);
    if (SizeSquared < 1e-5f) return {0.0f, 0.0f, 0.0f, 1.0f};
    const float Scale = 1.0f / appSqrt(SizeSquared);
    return {Q.X * Scale, Q.Y * Scale, Q.Z * Scale, Q.W * Scale};
}

// A frame whose axes are the columns of the quaternion's matrix.
FCoords FrameOf(const FQuat& Rotation, const FVector& Position)
{
    const FMatrix M = Rotation.ToMatrix();
    return {Position,
            {M.M[0][0], M.M[1][0], M.M[2][0], 0.0f},
            {M.M[0][1], M.M[1][1], M.M[2][1], 0.0f},
            {M.M[0][2], M.M[1][2], M.M[2][2], 0.0f}};
}

FRotator ScaledRotator(const FRotator& R, float Alpha)
{
    // The casts drop the fraction toward zero: a yaw of 16385 at Alpha 0.5 gives 8192.
    return {s32(float(R.Pitch) * Alpha), s32(float(R.Yaw) * Alpha), s32(float(R.Roll) * Alpha)};
}

// One half of a bone-space override moves its weight: up to 1 while fading
// in (the evaluation that finds it at 1 ends the fade), else down to 0.
void StepOverrideWeight(float& Alpha, s32& bFadingIn, float FadeInRate, float FadeOutRate, float DeltaTime)
{
    // With Alpha 0.9, a rate of 2 and a step of 0.1 s the sum 1.1 is capped at 1 and the flag
    // stays set. The next call clears the flag without moving the weight, and the call after that
    // starts the fade-out. A fade-out rate of 0 therefore holds the weight at 1.
    if (bFadingIn)
    {
        if (Alpha != 1.0f)
            Alpha = std::min(1.0f, Alpha + DeltaTime * FadeInRate);
        else
            bFadingIn = 0;
    }
    else
        Alpha = std::max(0.0f, Alpha - DeltaTime * FadeOutRate);
}

FVector Normalised(const FVector& V)
{
    const float SizeSquared = V.SizeSquared();
    if (SizeSquared < 1e-7f) return V;
    return V * (1.0f / appSqrt(SizeSquared));
}

// Decodes every track of a key block in order into Out.
void SampleAllTracks(const FAnimSequenceData& Seq, s32 TrackCount, FTrackSample* Out, float Time,
                     FAnimChannel* Cache, const FAnimChannel& C)
{
    // Tracks lie back to back: one header byte, then a body whose size is known once
    // SampleKeyTrack has decoded it. Reaching track t means decoding those before it, which is why
    // whole blocks are sampled even for a channel that drives a small subtree. No end marker is
    // tested, so TrackCount must agree with the block.
    const FAnimKeyBlock& Head = *reinterpret_cast<const FAnimKeyBlock*>(Seq.KeyBlock);
    const u8* Track = Head.FirstTrack();
    for (s32 t = 0; t < TrackCount; t++)
    {
        const s32 BodySize =
            SampleKeyTrack(Head.PosStepTable(), Head.RotStepTable(), Track + 1, *Track, Out[t].Position,
                           Out[t].Rotation, C.bReversed, C.bLooping, Time, Seq.FrameCount, Cache, t);
        Track += 1 + BodySize;
    }
}

// The sample time of a channel in frames: its clamped position, mirrored when reversed.
float ChannelSampleTime(const FAnimChannel& C, float FrameCount)
{
    // With 40 frames and Frame 0.25, forward play samples at 10, reversed looping at 0.75 * 40 =
    // 30, and reversed non-looping with EndFrame 0.75 at 0.5 * 40 = 20. A negative Frame, as held
    // during a tween, clamps to 0 first.
    const float F = std::clamp(C.Frame, 0.0f, 1.0f);
    if (!C.bReversed) return F * FrameCount;
    return (C.bLooping ? 1.0f - F : C.EndFrame - F) * FrameCount;
}

void MarkSubtree(const USkeletalMesh& Mesh, s32 StartBone, u8* InSubtree)
{
    const s32 Bones = Mesh.RefSkeleton.Num();
    // One forward pass is enough because a parent precedes its children, so its mark is already
    // written when a child reads it. With parents 0, 0, 2, 3 for bones 1 to 4, StartBone 2 marks
    // 2, 3 and 4. A StartBone outside the skeleton marks nothing.
    for (s32 b = 0; b < Bones; b++)
        InSubtree[b] = b == StartBone                                               ? 1
                       : (b > 0 && InSubtree[Mesh.RefSkeleton[b].ParentIndex] == 1) ? 1
                                                                                    : 0;
}

// The map entry of bone b when it names one of the animation's tracks, else -1.
s32 TrackOfBone(const SArray<u32>& Map, s32 Bone, s32 TrackCount)
{
    if (Bone >= Map.Num()) return -1;
    // MatchBonesToTracks stores a missing track as u32(-1), which reads back as -1 here and is
    // turned away by the range test.
    const s32 Track = s32(Map[Bone]);
    // Mended: the map is checked against the track count before it indexes the per-track samples.
    return Track >= 0 && Track < TrackCount ? Track : -1;
}

void AddToBox(FBox& Box, const FVector& Point)
{
    // The first point becomes both corners, so a zeroed box does not drag the mesh origin into the
    // bounds.
    if (!Box.IsValid)
    {
        Box.Min = Box.Max = Point;
        Box.IsValid = 1;
        return;
    }
    Box.Min = {std::min(Box.Min.X, Point.X), std::min(Box.Min.Y, Point.Y), std::min(Box.Min.Z, Point.Z),
               0.0f};
    Box.Max = {std::max(Box.Max.X, Point.X), std::max(Box.Max.Y, Point.Y), std::max(Box.Max.Z, Point.Z),
               0.0f};
}

FBox Grown(FBox Box, float By)
{
    const FVector Delta = {By, By, By, 0.0f};
    Box.Min = Box.Min - Delta;
    Box.Max = Box.Max + Delta;
    return Box;
}

void AddSample(const FQuat& Rotation, const FVector& Position, s32 Bone, s32 Channel)
{
    Scratch().Samples.AddItem(FBoneSample{Rotation, Position, Bone, Channel});
}

} // namespace

s32 MatchBonesToTracks(const USkeletalMesh* Mesh, const UMeshAnimation* Anim, SArray<u32>& Map)
{
    // The map ends up with one entry per mesh bone, in bone order, including bones without a
    // track. If two tracks share a name the first wins. The search costs bones times tracks, so
    // EvaluatePose keeps the result per linked animation.
    Map.Empty();
    s32 Matched = 0;
    for (const FMeshBone& Bone : Mesh->RefSkeleton)
    {
        s32 Track = -1;
        for (s32 t = 0; t < Anim->AnimBones.Num(); t++)
            if (Anim->AnimBones[t].Name == Bone.Name)
            {
                Track = t;
                break;
            }
        if (Track >= 0) Matched++;
        Map.AddItem(u32(Track));
    }
    return Matched;
}

// ---------------------------------------------------------------------------
// The evaluation.

void USkeletalMeshInstance::EvaluatePose(AActor* InActor, s32 Mode)
{
    EnsureChannel(0);
    USkeletalMesh* Skeletal = USkeletalMesh::CastObject(Mesh);
    if (!Skeletal || !InActor) return;
    const s32 Bones = Skeletal->RefSkeleton.Num();
    const bool bRootOnly = Mode == POSE_RootOnly;

    // The comparison has to come before the stamp is written, or a full evaluation would skip
    // itself. A second call in the same frame reuses the bones. A root-only call leaves the stamp
    // alone, so it cannot suppress a full evaluation later in the frame.
    bool bSkip = PoseStamp == GFrameCounter;
    if (!bRootOnly) PoseStamp = GFrameCounter;
    if (BoneRotations.Num() != Bones)
    {
        BoneRotations.Empty();
        BonePositions.Empty();
        BoneRotations.AddZeroed(Bones);
        BonePositions.AddZeroed(Bones);
        // A zero start makes the tween weight of a negative Frame come out infinite, which
        // SampleChannel treats as out of range and answers by restarting the tween. An old start
        // would measure progress against a pose that has just been zeroed.
        for (FAnimChannel& C : Channels)
            C.TweenStartFrame = 0.0f;
    }
    LinkDefaultAnimationIfNone();
    // Keeps the state array at least one entry longer than LinkedAnims, so a valid animation index
    // is also a valid state index.
    while (LinkedAnimState.Num() <= LinkedAnims.Num())
        LinkedAnimState.AddZeroed(1);
    for (s32 i = 0; i < LinkedAnims.Num(); i++)
    {
        FAnimLinkState& State = LinkedAnimState[i];
        UMeshAnimation* Anim = LinkedAnims[i];
        // A bone-to-track map depends on both the animation and the mesh, so a change of either
        // rebuilds it. A null animation keeps its old entry; SampleChannel tests the animation
        // pointer before it uses the map.
        if (!Anim || (State.First == Anim && State.Second == Skeletal)) continue;
        MatchBonesToTracks(Skeletal, Anim, State.Values);
        State.First = Anim;
        State.Second = Skeletal;
    }

    const FVector Scale = {Skeletal->Scale.X * InActor->DrawScale * InActor->DrawScale3D.X,
                           Skeletal->Scale.Y * InActor->DrawScale * InActor->DrawScale3D.Y,
                           Skeletal->Scale.Z * InActor->DrawScale * InActor->DrawScale3D.Z, 0.0f};
    // Rebuilt on each call that has a mesh and an actor, even if the bones are reused, so movement
    // within a frame still reaches the matrix. The order matters: translation, actor or locked
    // rotation, the mesh's RotOrigin, scale, and last the mesh Origin, which the earlier steps
    // therefore neither rotate nor scale.
    FCoords Frame = GMathConstants.IdentityCoords;
    Frame.Origin = -(InActor->Location + InActor->PivotOffset);
    Frame = Frame.RotateByRotator(bRootLocked ? LockedRotation : InActor->Rotation);
    Frame = Frame.RotateByRotator(Skeletal->RotOrigin);
    MeshToWorld = Frame.ScaleByScale(FScale{Scale, 0.0f, 0});
    MeshToWorld.Origin = MeshToWorld.Origin + Skeletal->Origin;
    if (Bones == 0) return;

    if (BoneCoords.Num() != Bones)
    {
        BoneCoords.Empty();
        FinalBoneCoords.Empty();
        BoneCoords.AddZeroed(Bones);
        FinalBoneCoords.AddZeroed(Bones);
        // The new frames are zeroed, so the bones must be computed even if this frame was already
        // stamped.
        bSkip = false;
    }
    if (Skeletal->InverseRefPose.Num() == 0)
    {
        // Chained in place (parents come first), then each frame inverted.
        TArray<FCoords>& Inverse = Skeletal->InverseRefPose;
        Inverse.AddZeroed(Bones);
        for (s32 i = 0; i < Bones; i++)
        {
            const FMeshJoint& Joint = Skeletal->RefSkeleton[i].Joint;
            Inverse[i] = FrameOf(Joint.Orientation, Joint.Position);
            if (i > 0) Inverse[i] = Inverse[i].ChainTransform(Inverse[Skeletal->RefSkeleton[i].ParentIndex]);
        }
        // The inversion waits for its own loop because children chain onto their parent's
        // uninverted frame. The result is stored on the mesh, so other instances of it find the
        // array filled.
        for (FCoords& F : Inverse)
            F = F.InverseAxes();
        bSkip = false;
    }

    if (!bSkip)
    {
        FPoseScratch& S = Scratch();
        // One block holds both mark arrays, BoneSet first and InSubtree behind it. Clearing
        // BoneSet is enough, since MarkSubtree writes its whole half before the marks are read.
        u8* BoneSet = UseScratch(S.BoneMarks, 2 * Bones);
        u8* InSubtree = BoneSet + Bones;
        std::fill(BoneSet, BoneSet + Bones, BONE_Unset);
        S.Samples.FArray::Num = 0;
        if (S.Samples.Max() < Bones) S.Samples.Empty(Bones);

        if (!bRootOnly)
            for (s32 c = 0; c < Channels.Num(); c++)
                SampleChannel(c, Skeletal, BoneSet, InSubtree);
        if (bRootOnly && S.Samples.Num() == 0) AddRootOnlySample(InActor);
        BlendSamples(Skeletal, BoneSet);

        for (s32 i = 0; i < Bones; i++)
        {
            // A full evaluation resets bones that received no sample. A root-only one does so just
            // while PoseStamp is zero; later it leaves the other bones' persistent pose alone,
            // because it sampled nothing but the root.
            if ((BoneSet[i] == BONE_Unset || bForceRefPose) && (!bRootOnly || PoseStamp == 0))
            {
                BoneRotations[i] = Skeletal->RefSkeleton[i].Joint.Orientation;
                BonePositions[i] = Skeletal->RefSkeleton[i].Joint.Position;
            }
            BoneCoords[i] = FrameOf(BoneRotations[i], BonePositions[i]);
            // The lock replaces the frame's origin and leaves BonePositions[0] as sampled, so
            // later blends and RootBoneCoords still see the animated root.
            if (i == 0 && bRootLocked) BoneCoords[0].Origin = LockedRootOrigin;
        }

        // Lip sync has to run here, while the frames are still relative to their parents and
        // before the overrides and the chaining build on them.
        if (GLipSynchManager.IsActive() && GLipSynchManager.HasEntry(InActor))
            GLipSynchManager.ApplyLipSync(InActor, BoneCoords, BonePositions, BoneRotations,
                                          appClockSeconds());
        // Tweens start from the persistent pose, so SampleChannel refuses them until one full
        // evaluation has filled it.
        if (!bRootOnly) bPoseInitialised = 1;
        ApplyBoneSpaceOverrides(Bones);
        ChainBones(Skeletal);
        S.Samples.FArray::Num = 0;
    }

    if (!bRootOnly) return;
    // Built from the persistent pose and not from BoneCoords[0], which may hold the locked origin,
    // a scale or a local override. This also runs when the bones were skipped, using the root left
    // by the earlier evaluation.
    RootBoneCoords = FrameOf(BoneRotations[0], BonePositions[0]);
    RootWorldCoords = RootBoneCoords.TransformByCoords(RootLockFrame);
    RootLocation = RootWorldCoords.Origin;
    RootRotation = RootWorldCoords.ToRotator();
    bPoseDirty = 0;
}

void USkeletalMeshInstance::SampleChannel(s32 Index, USkeletalMesh* Skeletal, u8* BoneSet, u8* InSubtree)
{
    FAnimChannel& C = Channels[Index];
    // Channel 0 is the base layer and counts fully whatever its BlendAlpha holds. Other channels
    // at zero or below leave before any decoding work.
    const float Weight = Index == 0 ? 1.0f : C.BlendAlpha;
    if (C.AnimIndex < 0 || C.AnimIndex >= LinkedAnims.Num()) return;
    UMeshAnimation* Anim = LinkedAnims[C.AnimIndex];
    const SArray<u32>& Map = LinkedAnimState[C.AnimIndex].Values;
    if (!Anim || Map.Num() == 0 || Weight <= 0.0f) return;
    // A negative Frame is the tween-in phase before the sequence starts. bSyncing asks for the
    // same kind of blend at other frames.
    const bool bTween = (C.Frame < 0.0f || C.bSyncing) && bPoseInitialised;

    if (C.CachedSeqName != C.Sequence)
    {
        C.CachedSeqIndex = Anim->FindSequenceIndex(C.Sequence);
        C.CachedSeqName = C.Sequence;
    }
    const FMeshAnimSequence* Info = nullptr;
    FAnimSequenceData* Seq = nullptr;
    if (C.CachedSeqIndex >= 0)
    {
        if (C.CachedSeqIndex < Anim->Sequences.Num()) Info = &Anim->Sequences[C.CachedSeqIndex];
        Seq = Anim->GetSequenceData(C.CachedSeqIndex);
    }

    const s32 TrackCount = Anim->AnimBones.Num();
    // The four per-track caches are resized together and just KeyCacheA's length is tested, so
    // code that resizes one must resize the others too.
    if (C.KeyCacheA.Num() != TrackCount)
    {
        C.KeyCacheA.Empty();
        C.KeyCacheB.Empty();
        C.ValueCacheA.Empty();
        C.ValueCacheB.Empty();
        C.KeyCacheA.AddZeroed(TrackCount);
        C.KeyCacheB.AddZeroed(TrackCount);
        C.ValueCacheA.AddZeroed(TrackCount);
        C.ValueCacheB.AddZeroed(TrackCount);
        C.SampleCacheTime = 99999.0f;
    }
    const float Time = Info ? ChannelSampleTime(C, float(Info->NumFrames)) : 0.0f;
    // A tween goes on without sequence data, because its start frame and sequence name still have
    // to be kept current below.
    if (!Seq && !bTween) return;

    FPoseScratch& S = Scratch();
    const s32 Bones = Skeletal->RefSkeleton.Num();
    if (!bTween)
    {
        if (!Seq->KeyBlock) return;
        if (C.CachedBlock != Seq->KeyBlock) C.SampleCacheTime = 99999.0f;
        FTrackSample* Tracks = UseScratch(S.Tracks, TrackCount);
        SampleAllTracks(*Seq, TrackCount, Tracks, Time, &C, C);
        // Written after the decode because the channel itself is passed as the cache: while the
        // tracks are sampled it must still carry the time and block of the previous sample.
        C.SampleCacheTime = Time;
        C.CachedBlock = Seq->KeyBlock;
        MarkSubtree(*Skeletal, C.StartBone, InSubtree);
        for (s32 b = 0; b < Bones; b++)
        {
            // A bone outside the subtree or without a track adds no record, so it keeps what other
            // channels give it or falls back to the reference pose.
            const s32 Track = InSubtree[b] ? TrackOfBone(Map, b, TrackCount) : -1;
            if (Track >= 0) AddSample(Tracks[Track].Rotation, Tracks[Track].Position, b, Index);
        }
        return;
    }

    if (!Info)
    {
        std::fill(BoneSet, BoneSet + Bones, BONE_KeepPrevious);
        return;
    }
    // Each evaluation covers the fraction of the remaining tween that passed since the previous one.
    float W = 1.0f - C.Frame / C.TweenStartFrame;
    const float NewStart = -1.0f / float(Info->NumFrames);
    // Syncing measures progress in time: 0.3 left of a previous 0.4 gives W = 0.25.
    if (C.bSyncing) W = std::clamp(1.0f - C.SyncTimeLeft / C.SyncTimePrev, 0.0f, 1.0f);
    // A new sequence or a weight outside 0 to 1 means the stored start belongs to another tween. A
    // sync then just records its start and holds the pose for this evaluation.
    if (C.TweenFromSequence != C.Sequence || W < 0.0f || W > 1.0f)
    {
        if (C.bSyncing)
        {
            C.TweenStartFrame = C.Frame;
            W = 0.0f;
        }
        else
        {
            // The restart assumes a start one frame before the sequence. With 10 frames that is
            // -0.1, so Frame -0.08 gives W = 0.2, while -0.5 gives -4 and clamps to 0. The cap of
            // 0.5 prevents a jump straight to the target.
            C.TweenStartFrame = NewStart;
            W = NewStart == 0.0f ? 0.0f : std::clamp(1.0f - C.Frame / C.TweenStartFrame, 0.0f, 0.5f);
        }
        C.TweenFromSequence = C.Sequence;
    }
    else
        C.TweenStartFrame = C.Frame;

    if (!Seq || !Seq->KeyBlock) return;
    // A plain tween heads for frame 0. A sync heads for a whole frame of the sequence: 0.33 of 20
    // frames is 6.6, cut to 6. TweenFromSequence already equals Sequence here, so the lookup finds
    // the sequence being entered.
    float Target = 0.0f;
    if (C.bSyncing && (!C.bReversed || C.bLooping))
    {
        const FMeshAnimSequence* From = Anim->FindSequenceByName(C.TweenFromSequence);
        Target = float(s32(C.SyncTargetFrame * (From ? float(From->NumFrames) : 0.0f)));
    }
    FTrackSample* Tracks = UseScratch(S.Tracks, TrackCount);
    // No cache is passed, so decoding the target does not disturb the keys the channel cached
    // during normal play.
    SampleAllTracks(*Seq, TrackCount, Tracks, Target, nullptr, C);
    MarkSubtree(*Skeletal, C.StartBone, InSubtree);
    for (s32 b = 0; b < Bones; b++)
    {
        const s32 Track = InSubtree[b] ? TrackOfBone(Map, b, TrackCount) : -1;
        if (Track < 0) continue;
        // The blend starts from the persistent pose, which still holds the previous result because
        // BlendSamples runs after the channels are sampled. A position at 10 with target 20 and W
        // 0.25 becomes 12.5.
        const FQuat Rotation = BlendRotation(BoneRotations[b], Tracks[Track].Rotation, W);
        const FVector Position = BonePositions[b] + (Tracks[Track].Position - BonePositions[b]) * W;
        AddSample(Rotation, Position, b, Index);
    }
}

void USkeletalMeshInstance::AddRootOnlySample(AActor* InActor)
{
    (void)InActor;
    FAnimChannel& C = Channels[0];
    if (C.AnimIndex < 0 || C.AnimIndex >= LinkedAnims.Num() || LinkedAnimState[C.AnimIndex].Values.Num() == 0)
        return;
    UMeshAnimation* Anim = LinkedAnims[C.AnimIndex];
    if (!Anim) return;
    FAnimSequenceData* Seq = Anim->FindSequenceData(C.Sequence);
    if (!Seq) return;
    const float Time = Anim->FindSequenceByName(C.Sequence) ? ChannelSampleTime(C, Seq->FrameCount) : 0.0f;
    // Mended: a sequence without a key block gives a zeroed record instead of stale scratch data.
    FBoneSample Sample = {};
    if (Seq->KeyBlock && Anim->AnimBones.Num() > 0)
    {
        const FAnimKeyBlock& Head = *reinterpret_cast<const FAnimKeyBlock*>(Seq->KeyBlock);
        const u8* Track = Head.FirstTrack();
        SampleKeyTrack(Head.PosStepTable(), Head.RotStepTable(), Track + 1, *Track, Sample.Position,
                       Sample.Rotation, C.bReversed, C.bLooping, Time, Seq->FrameCount, nullptr, 0);
    }
    Scratch().Samples.AddItem(Sample);
}

void USkeletalMeshInstance::BlendSamples(USkeletalMesh* Skeletal, u8* BoneSet)
{
    // Records lie in channel order, so a higher channel is laid over what the lower ones left on
    // the bone.
    for (const FBoneSample& R : Scratch().Samples)
    {
        const s32 b = R.Bone;
        float Weight = 1.0f;
        if (R.Channel != 0)
        {
            const FAnimChannel& C = Channels[R.Channel];
            Weight = C.BlendAlpha;
            // BlendParam1 ramps the weight over the first part of the sequence. With BlendAlpha
            // 0.8 and BlendParam1 0.2, Frame 0.05 gives 0.8 * 0.25 = 0.2, and from Frame 0.2 on
            // the full 0.8 applies. During a tween-in the channel contributes nothing.
            if (C.BlendParam1 > 0.0f)
            {
                if (C.Frame < 0.0f)
                    Weight = 0.0f;
                else if (C.Frame < C.BlendParam1)
                    Weight *= C.Frame / C.BlendParam1;
            }
            // A partial blend needs a base. Without this reset it would blend onto its own result
            // from the last evaluation and creep toward full weight over time. It comes before the
            // zero-weight exit, so such a bone still gets the reference pose.
            if ((Weight < 1.0f && BoneSet[b] == BONE_Unset) || bForceRefPose)
            {
                BoneRotations[b] = Skeletal->RefSkeleton[b].Joint.Orientation;
                BonePositions[b] = Skeletal->RefSkeleton[b].Joint.Position;
                BoneSet[b] = BONE_Set;
            }
        }
        if (Weight <= 0.0f) continue;
        if (Weight < 1.0f)
        {
            BoneRotations[b] = BlendRotation(BoneRotations[b], R.Rotation, Weight);
            BonePositions[b] = BonePositions[b] + (R.Position - BonePositions[b]) * Weight;
            continue;
        }
        BoneRotations[b] = R.Rotation;
        BonePositions[b] = R.Position;
        BoneSet[b] = BONE_Set;
    }
}

void USkeletalMeshInstance::ApplyBoneSpaceOverrides(s32 Bones)
{
    for (const FBoneScaleOverride& S : BoneScaleOverrides)
    {
        if (S.BoneIndex < 0 || S.BoneIndex >= Bones) continue;
        FCoords& F = BoneCoords[S.BoneIndex];
        // A Scale of -1 selects the per-axis ScaleVector; other values scale uniformly. The origin
        // is untouched, so the bone stays where it is.
        const FVector Axes = S.Scale != -1.0f ? FVector{S.Scale, S.Scale, S.Scale, 0.0f} : S.ScaleVector;
        F.XAxis = F.XAxis * Axes.X;
        F.YAxis = F.YAxis * Axes.Y;
        F.ZAxis = F.ZAxis * Axes.Z;
    }
    for (FBoneOverride& R : BoneLocalOverrides)
    {
        if (R.BoneIndex < 0 || R.BoneIndex >= Bones) continue;
        FCoords& F = BoneCoords[R.BoneIndex];
        // The second condition lets a fade-in leave zero: the first pass applies no turn but still
        // steps the weight. Stepping happens after use, so an evaluation shows the weight the
        // previous one left. Skipped evaluations do not advance the fade.
        if (R.RotationAlpha > 0.0f || (R.bRotationFadingIn && R.RotationAlpha == 0.0f))
        {
            FCoords Turn =
                GMathConstants.IdentityCoords.DivideByRotator(ScaledRotator(R.Rotation, R.RotationAlpha));
            Turn = GMathConstants.IdentityCoords.TransformByCoords(Turn);
            // The transform would move the origin as well, so it is saved and put back to make the
            // bone turn about its own joint.
            const FVector Origin = F.Origin;
            F = Turn.TransformByInverseCoords(F);
            F.Origin = Origin;
            StepOverrideWeight(R.RotationAlpha, R.bRotationFadingIn, R.RotationFadeInRate,
                               R.RotationFadeOutRate, LastDeltaTime);
        }
        if (R.LocationAlpha > 0.0f || (R.bLocationFadingIn && R.LocationAlpha == 0.0f))
        {
            F.Origin = F.Origin + R.Location * R.LocationAlpha;
            StepOverrideWeight(R.LocationAlpha, R.bLocationFadingIn, R.LocationFadeInRate,
                               R.LocationFadeOutRate, LastDeltaTime);
        }
    }
}

void USkeletalMeshInstance::ChainBones(USkeletalMesh* Skeletal)
{
    const s32 Bones = Skeletal->RefSkeleton.Num();
    const FCoords WorldToMesh = MeshToWorld.InverseOrthonormal();
    const FVector Up = {0.0f, 0.0f, 1.0f, 0.0f};
    // The side vector is horizontal and at right angles to the aim. It shrinks to zero when the
    // aim is straight up or down.
    AimSideInMesh = Up.Cross(AimDirection).TransformDirection(WorldToMesh);
    AimDirInMesh = AimDirection.TransformDirection(WorldToMesh);
    const bool bWorldOverrides = BoneWorldOverrides.Num() > 0;
    const FCoords GeneralInverse = bWorldOverrides ? MeshToWorld.Inverse() : FCoords{};
    // A bone is copied to FinalBoneCoords one iteration late, after its aim and world overrides
    // are done, and the exit sits behind the copy so the last bone is included. The root gets
    // neither step. Parents come first, so a child chains onto a parent frame that already carries
    // its overrides.
    for (s32 i = 1;; i++)
    {
        FinalBoneCoords[i - 1] = BoneCoords[i - 1];
        if (i >= Bones) break;
        BoneCoords[i] = BoneCoords[i].ChainTransform(BoneCoords[Skeletal->RefSkeleton[i].ParentIndex]);
        ApplyAimToBone(i, Skeletal);
        if (!bWorldOverrides) continue;
        for (const FBoneOverride& R : BoneWorldOverrides)
        {
            if (R.BoneIndex != i) continue;
            FCoords& F = BoneCoords[i];
            // The turn replaces the bone's axes and is not mixed with the animated ones: a weight
            // of 0.5 means half the override's angles. Weights are read but not stepped here.
            if (R.RotationAlpha > 0.0f)
            {
                const FCoords Turn =
                    GMathConstants.IdentityCoords.DivideByRotator(ScaledRotator(R.Rotation, R.RotationAlpha))
                        .TransformByInverseCoords(MeshToWorld);
                // MeshToWorld carries the mesh and actor scale, which would otherwise end up in
                // the bone's axes.
                F.XAxis = Normalised(Turn.XAxis);
                F.YAxis = Normalised(Turn.YAxis);
                F.ZAxis = Normalised(Turn.ZAxis);
            }
            if (R.LocationAlpha > 0.0f)
                F.Origin = F.Origin + R.Location.TransformDirection(GeneralInverse) * R.LocationAlpha;
        }
    }
}

// ---------------------------------------------------------------------------
// The steps around the channel advance.

void USkeletalMeshInstance::UpdateAimDecay()
{
    // Each flag names a group of angles to relax. Modes 1 to 6 clear the flag of the group they
    // steer, so steering and relaxing do not pull at the same angle in one update.
    auto RelaxAll = [&](bool Head, bool Roll, bool Twist, bool UpperArm, bool Forearm, bool Spine)
    {
        if (Head) RelaxAimAnglePair(&AimHeadAngles[0], &AimHeadAngles[1]);
        if (Roll) RelaxAimAngle(&AimSpineNeckRoll);
        if (Twist) RelaxAimAngle(&AimHeadTwist);
        if (UpperArm) RelaxAimAnglePair(&AimUpperArmAngles[0], &AimUpperArmAngles[1]);
        if (Forearm) RelaxAimAnglePair(&AimForearmAngles[0], &AimForearmAngles[1]);
        if (Spine) RelaxAimAnglePair(&AimSpineAngles[0], &AimSpineAngles[1]);
    };
    switch (AimMode)
    {
    case 0:
        RelaxAll(true, true, true, true, true, true);
        break;
    case 1:
        SteerAimAnglePair(&AimHeadAngles[0], &AimHeadAngles[1], 0.7f, AimSteerRate);
        RelaxAll(false, true, true, true, true, true);
        break;
    case 2:
        SteerAimAngle(&AimSpineNeckRoll, 0.9f, AimSteerRate);
        RelaxAll(true, false, true, true, true, true);
        break;
    case 3:
    {
        RelaxAll(true, true, false, true, true, true);
        const FVector Body = FVector{AimBodyDirection.X, AimBodyDirection.Y, 0.0f, 0.0f}.NormalOrZero();
        const FVector Aim = FVector{AimDirection.X, AimDirection.Y, 0.0f, 0.0f}.NormalOrZero();
        // True while the horizontal aim is between 45 and 135 degrees from the body. Outside that
        // range the twist is held, since this mode does not relax it either.
        if (appFabs(Body.Dot(Aim)) < 0.707f)
        {
            const float Limit = Body.Cross(Aim).Z > 0.0f ? AimLimitAMax : AimLimitAMin;
            const float Step = AimSteerRate * LastDeltaTime;
            // The step stops at the limit: a twist of 10 with limit 30 and step 25 ends at 30, not
            // 35.
            const float Moved = AimHeadTwist < Limit ? std::min(AimHeadTwist + Step, Limit)
                                                     : std::max(AimHeadTwist - Step, Limit);
            AimHeadTwist =
                std::clamp(Moved, std::min(AimLimitAMin, AimLimitAMax), std::max(AimLimitAMin, AimLimitAMax));
        }
        break;
    }
    case 4:
        SteerAimAnglePair(&AimUpperArmAngles[0], &AimUpperArmAngles[1], 0.85f, AimSteerRate);
        RelaxAll(true, true, true, false, true, true);
        break;
    case 5:
        SteerAimAnglePair(&AimForearmAngles[0], &AimForearmAngles[1], 0.85f, AimSteerRate);
        RelaxAll(true, true, true, true, false, true);
        break;
    case 6:
        SteerAimAnglePair(&AimSpineAngles[0], &AimSpineAngles[1], 0.85f, AimSteerRate);
        RelaxAll(true, true, true, true, true, false);
        break;
    default:
        break;
    }
    // The mode lasts for one update. Unless it is set again before the next one, the angles all
    // relax.
    AimMode = 0;
}

void USkeletalMeshInstance::RefreshSkeletalBounds(AActor* InActor)
{
    USkeletalMesh* Skeletal = USkeletalMesh::CastObject(Mesh);
    if (!InActor || !Skeletal || s64(PoseStamp) <= 0 || FinalBoneCoords.Num() == 0) return;
    ULevel* Level = InActor->Level;
    const bool bWasFiled = Level && Level->CollisionStructure && (InActor->CollisionFlags & CF_CollideActors);
    // The actor leaves the collision structure while its old bounds are still in place and is
    // filed again after the new ones are written. Changing them in between would leave it filed
    // under bounds it no longer has.
    if (bWasFiled) Level->RemoveFromCollision(InActor);

    const float Radius = InActor->CollisionRadius, Height = InActor->CollisionHeight;
    auto AddCube = [](FBox& Box, const FVector& Centre, const FVector& Half)
    {
        AddToBox(Box, Centre - Half);
        AddToBox(Box, Centre + Half);
    };
    FBox Box = {};
    if (Skeletal->BoundCapsules.Num() > 0 || Skeletal->BoundSpheres.Num() > 0)
    {
        auto PointAt = [&](s32 Index) -> FVector
        {
            const FBoundPoint& P = Skeletal->BoundPoints[Index];
            // A point on a bone outside the skeleton falls back to the mesh origin.
            if (P.Bone < 0 || P.Bone >= FinalBoneCoords.Num()) return FVector{};
            const FCoords& Bone = FinalBoneCoords[P.Bone];
            return Bone.Origin + P.Offset.TransformDirection(Bone.InverseOrthonormal());
        };
        for (const FBoundCapsule& C : Skeletal->BoundCapsules)
        {
            const FVector Half = {C.Radius, C.Radius, C.Radius, 0.0f};
            // A box is convex, so covering the cubes at both ends also covers the capsule between
            // them.
            AddCube(Box, PointAt(C.PointA), Half);
            AddCube(Box, PointAt(C.PointB), Half);
        }
        for (const FBoundSphere& S : Skeletal->BoundSpheres)
            AddCube(Box, PointAt(S.Point), FVector{S.Radius, S.Radius, S.Radius, 0.0f});
        Box = Grown(Box, 3.0f);
    }
    else
    {
        // Without bound shapes the box is estimated from the collision cylinder about the origin,
        // the bone origins and a widened cylinder at the animated root, then padded more than the
        // shaped box.
        AddCube(Box, FVector{}, FVector{Radius, Radius, Height, 0.0f});
        for (const FCoords& Bone : FinalBoneCoords)
            AddToBox(Box, Bone.Origin);
        if (Channels.Num() > 0 && LinkedAnims.Num() > 0)
        {
            // Starts at zero because RootTrackPosition leaves its output untouched when channel 0
            // has no usable sequence.
            FVector Root = {};
            RootTrackPosition(Root);
            AddCube(Box, Root + InActor->PivotOffset, FVector{1.25f * Radius, 1.25f * Radius, Height, 0.0f});
        }
        Box = Grown(Box, 5.0f);
    }
    BoundingBox = Box;
    const FVector Centre = (Box.Min + Box.Max) * 0.5f;
    const FVector Extent = (Box.Max - Box.Min) * 0.5f;
    // The radius is half the box diagonal: a 6 by 8 by 0 box gives the length of (3, 4, 0), which
    // is 5.
    BoundingSphere = FSphere{Centre.X, Centre.Y, Centre.Z, Extent.Size()};
    if (bWasFiled) Level->AddToCollision(InActor);
    // Render leaves are the level's: an actor outside a level has none.
    if (Level) InActor->UpdateRenderLeaves();
}

void USkeletalMeshInstance::RootTrackPosition(FVector& Out)
{
    const FAnimChannel& C = Channels[0];
    if (C.AnimIndex < 0 || C.AnimIndex >= LinkedAnims.Num() || !LinkedAnims[C.AnimIndex]) return;
    UMeshAnimation* Anim = LinkedAnims[C.AnimIndex];
    FAnimSequenceData* Seq = Anim->FindSequenceData(C.Sequence);
    if (!Seq || Anim->AnimBones.Num() == 0) return;
    const float Time = Anim->FindSequenceByName(C.Sequence) ? ChannelSampleTime(C, Seq->FrameCount) : 0.0f;
    FQuat Rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    if (Seq->KeyBlock)
    {
        const FAnimKeyBlock& Head = *reinterpret_cast<const FAnimKeyBlock*>(Seq->KeyBlock);
        const u8* Track = Head.FirstTrack();
        SampleKeyTrack(Head.PosStepTable(), Head.RotStepTable(), Track + 1, *Track, Out, Rotation,
                       C.bReversed, C.bLooping, Time, Seq->FrameCount, nullptr, 0);
    }
    else if (Seq->GetTrackCount() > 0)
        Seq->SampleTrack(0, Rotation, Out, this, 0, Time);
}

FMatrix USkeletalMeshInstance::GetMeshToWorldMatrix()
{
    ULodMesh* Lod = ULodMesh::CastObject(Mesh);
    if (!Lod || !Actor) return GIdentityMatrix;
    FMatrix M = GIdentityMatrix;
    M.M[0][0] = Lod->Scale.X * Actor->DrawScale * Actor->DrawScale3D.X;
    M.M[1][1] = Lod->Scale.Y * Actor->DrawScale * Actor->DrawScale3D.Y;
    M.M[2][2] = Lod->Scale.Z * Actor->DrawScale * Actor->DrawScale3D.Z;
    // Vectors are rows here, so the factors apply left to right: scale, mesh rotation, then actor
    // or locked rotation. The translation is written into row 3 afterwards so that no rotation
    // touches it.
    M = FMatrix::Multiply(M, FMatrix::FromRotator(Lod->RotOrigin));
    M = FMatrix::Multiply(M, FMatrix::FromRotator(bRootLocked ? LockedRotation : Actor->Rotation));
    const FVector Location = Actor->Location + Actor->PivotOffset;
    M.M[3][0] = Location.X;
    M.M[3][1] = Location.Y;
    M.M[3][2] = Location.Z;
    M.M[3][3] = 1.0f;
    // Moves the mesh's Origin point onto the actor's location. With scale 2, no rotation, Origin.X
    // 5 and location 100, row 3 becomes 90, and a vertex at 5 lands on 5 * 2 + 90 = 100.
    if (!bNoOrigin)
        for (s32 c = 0; c < 3; c++)
            M.M[3][c] -= Lod->Origin.X * M.M[0][c] + Lod->Origin.Y * M.M[1][c] + Lod->Origin.Z * M.M[2][c];
    return M;
}

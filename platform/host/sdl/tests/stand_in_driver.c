/* A stand-in for the software OpenGL driver in the ThreadSanitizer build's
   planted runs: a shared library named like the driver, not instrumented,
   whose copies go through the C library as the driver's do. */
#include <pthread.h>
#include <string.h>

static char GOwn[256];
static char GKept[256];

static void* CopyOwn(void* Unused)
{
    (void)Unused;
    for (int I = 0; I < 100; I++)
        memcpy(GOwn, GKept, sizeof(GOwn));
    return 0;
}

/* Two threads of its own copy over its own memory at once: a race of the
   driver's own. */
void StandInDriverRaceOfItsOwn(void)
{
    pthread_t First, Second;
    pthread_create(&First, 0, CopyOwn, 0);
    pthread_create(&Second, 0, CopyOwn, 0);
    pthread_join(First, 0);
    pthread_join(Second, 0);
}

/* Reads the caller's buffer on the caller's thread, as a texture's upload
   does. */
void StandInDriverRead(const void* Buffer, size_t Size)
{
    memcpy(GKept, Buffer, Size < sizeof(GKept) ? Size : sizeof(GKept));
}

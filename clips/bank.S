/* The clip bank as data of the executable: the file sfx_clipgen wrote
   (SFX_CLIP_BANK_FILE), byte for byte, in a read-only section of its own.
   The section keeps the byte alignment of its start, so the blocks lie
   exactly as in the file, at the offsets clips/clip_bank.h computes. Its
   pages come from the executable file on first use; nothing runs over them
   at start-up.

   ELF (Linux) and PE/COFF (Windows) spell sections and symbol types apart:
   PE/COFF has no symbol sizes and no stack note, and its read-only data
   section is flagged "dr". */

#if defined(_WIN32)
#define SFX_RODATA_SECTION(name) .section name, "dr"
#define SFX_OBJECT_SYMBOL(name) .globl name
#define SFX_OBJECT_SIZE(name, bytes)
#else
#define SFX_RODATA_SECTION(name) .section name, "a", @progbits
#define SFX_OBJECT_SYMBOL(name) .globl name; .type name, @object
#define SFX_OBJECT_SIZE(name, bytes) .size name, bytes
#endif

    SFX_RODATA_SECTION(.rodata.sfx_clip_bank)
    SFX_OBJECT_SYMBOL(sfx_clip_bank)
sfx_clip_bank:
    .incbin SFX_CLIP_BANK_FILE
sfx_clip_bank_end:
    SFX_OBJECT_SIZE(sfx_clip_bank, sfx_clip_bank_end - sfx_clip_bank)

#if !defined(_WIN32)
/* Data only: the program's stack stays non-executable. */
    .section .note.GNU-stack, "", @progbits
#endif

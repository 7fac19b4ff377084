# Builds the engine library: GhostPDL's XPS language and PDF writer with our
# additions. Run by scripts/build-engine.sh inside the configured GhostPDL
# tree, as "make -f <this file> XPS2PDF_ENGINE_DIR=<engine dir> xps2pdf-engine".
#
# Each addition is compiled with the compile variable whose include paths
# it needs: $(CC_) for plain C, $(GLCC) for the graphics library's headers,
# $(GLZCC) for zlib's besides, $(DEVCC) for the PDF writer's, $(XPSCCC) for
# the XPS interpreter's.

XPS2PDF_DIR = $(XPS2PDF_ENGINE_DIR)
# Every header of ours; whatever includes one is rebuilt when any changes.
XPS2PDF_HEADERS = $(wildcard $(XPS2PDF_DIR)/*/*.h)

XPS2PDF_HOOK_OBJS = \
    ./obj/xps2pdf_engine_call.o ./obj/xps2pdf_document_info.o ./obj/xps2pdf_document_faults.o \
    ./obj/xps2pdf_package_faults.o \
    ./obj/xps2pdf_hostile_input.o ./obj/xps2pdf_reader_probes.o ./obj/xps2pdf_recovery.o \
    ./obj/xps2pdf_lenient_markup.o ./obj/xps2pdf_quick_markup.o \
    ./obj/xps2pdf_flate_decoder.o ./obj/xps2pdf_flate_encoder.o ./obj/xps2pdf_flate_split.o \
    ./obj/xps2pdf_deflate_whole.o ./obj/xps2pdf_zip_entries.o ./obj/xps2pdf_zip_directory.o \
    ./obj/xps2pdf_png_rows.o ./obj/xps2pdf_png_chunks.o ./obj/xps2pdf_lzw_decoder.o \
    ./obj/xps2pdf_document_structure.o ./obj/xps2pdf_structure_parts.o \
    ./obj/xps2pdf_document_properties.o ./obj/xps2pdf_archival.o \
    ./obj/xps2pdf_image_objects.o ./obj/xps2pdf_image_recall.o ./obj/xps2pdf_jpeg_passthrough.o \
    ./obj/xps2pdf_jpeg_scans.o ./obj/xps2pdf_flate_rows.o ./obj/xps2pdf_png_passthrough.o \
    ./obj/xps2pdf_tiff_passthrough.o ./obj/xps2pdf_png_palette.o ./obj/xps2pdf_jpeg_reencoding.o \
    ./obj/xps2pdf_gray_images.o ./obj/xps2pdf_jpeg_reduction.o ./obj/xps2pdf_jpeg_library.o \
    ./obj/xps2pdf_text_caches.o ./obj/xps2pdf_font_copy_memos.o ./obj/xps2pdf_pdf_numbers.o \
    ./obj/xps2pdf_text_runs.o ./obj/xps2pdf_remote_dictionaries.o \
    ./obj/xps2pdf_page_list.o ./obj/xps2pdf_layout.o ./obj/xps2pdf_memory_files.o \
    ./obj/xps2pdf_package_file.o ./obj/xps2pdf_scratch_folder.o
XOBJS = $(XPS2PDF_HOOK_OBJS)

include Makefile

# The engine's built-in files (its ICC profiles, about 220 KB) are stored as
# they are rather than compressed: every conversion reads the default
# profiles as the engine starts, and inflating them was a sixth of the
# instructions of a one-page document.
MKROMFS_FLAGS = -b
$(GLGEN)xpsromfs1_.c $(GLGEN)xpsromfs1_1.c: $(XPS2PDF_DIR)/ghostpdl.mk

# The engine is compiled without the compiler's built-in forms of the C
# library's functions; our own units are plain C and take them, so that a
# memcpy of eight bytes or a fabs is an instruction rather than a call (the
# markup check alone made one such call for every eight bytes of markup).
$(XPS2PDF_HOOK_OBJS): override XCFLAGS += -fbuiltin
$(XPS2PDF_HOOK_OBJS): $(XPS2PDF_DIR)/ghostpdl.mk

# Each rule compiles the units of one folder that need the same headers.
# ---- entry/
./obj/xps2pdf_engine_call.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/entry/%.c $(XPS2PDF_HEADERS) \
    $(arch_h) $(GDEVH) $(gdevpdfx_h) $(gdevpdfo_h) $(spprint_h) $(string__h) $(MAKEDIRS)
	$(DEVCC) $(C_) $< $(O_)$@

./obj/xps2pdf_document_info.o ./obj/xps2pdf_document_faults.o ./obj/xps2pdf_package_faults.o: \
    ./obj/xps2pdf_%.o: \
    $(XPS2PDF_DIR)/entry/%.c $(XPS2PDF_HEADERS) $(MAKEDIRS)
	$(CC_) $(C_) $< $(O_)$@

# ---- hostile_input/
./obj/xps2pdf_hostile_input.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/hostile_input/%.c \
    $(XPS2PDF_HEADERS) $(gscoord_h) $(gsline_h) $(gsmatrix_h) $(gspath_h) $(gspenum_h) \
    $(gstypes_h) $(gxstate_h) $(MAKEDIRS)
	$(GLCC) $(O_)$@ $(C_) $<

./obj/xps2pdf_lenient_markup.o ./obj/xps2pdf_quick_markup.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/hostile_input/%.c \
    $(XPS2PDF_HEADERS) $(MAKEDIRS)
	$(CC_) $(C_) $< $(O_)$@

./obj/xps2pdf_reader_probes.o ./obj/xps2pdf_recovery.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/hostile_input/%.c \
    $(XPS2PDF_HEADERS) $(XPSINCLUDES) $(MAKEDIRS)
	$(XPSCCC) $< $(XPSO_)xps2pdf_$*.$(OBJ)

# ---- compression/
./obj/xps2pdf_flate_decoder.o ./obj/xps2pdf_flate_split.o ./obj/xps2pdf_deflate_whole.o: \
    ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/compression/%.c $(XPS2PDF_HEADERS) $(MAKEDIRS)
	$(CC_) $(C_) $< $(O_)$@

./obj/xps2pdf_flate_encoder.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/compression/%.c \
    $(XPS2PDF_HEADERS) $(arch_h) $(std_h) $(strimpl_h) $(szlibxx_h_1) $(MAKEDIRS)
	$(GLZCC) $(O_)$@ $(C_) $<

# The zip entries and their directory are read with the interpreter's own types.
./obj/xps2pdf_zip_entries.o ./obj/xps2pdf_zip_directory.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/compression/%.c \
    $(XPS2PDF_HEADERS) $(XPSINCLUDES) $(MAKEDIRS)
	$(XPSCCC) $< $(XPSO_)xps2pdf_$*.$(OBJ)

# ---- decoding/
./obj/xps2pdf_png_rows.o ./obj/xps2pdf_png_chunks.o: ./obj/xps2pdf_%.o: \
    $(XPS2PDF_DIR)/decoding/%.c $(XPS2PDF_HEADERS) $(MAKEDIRS)
	$(CC_) $(C_) $< $(O_)$@

./obj/xps2pdf_lzw_decoder.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/decoding/%.c $(XPS2PDF_HEADERS) \
    $(std_h) $(gsmalloc_h) $(strimpl_h) $(slzwx_h) $(MAKEDIRS)
	$(GLCC) $(O_)$@ $(C_) $<

# Debian's source has no bundled JPEG XR codec (the build script sets
# SHARE_JPEGXR=1); the interpreter's two JPEG XR entry points come from our
# own decoder instead.
XPS2PDF_JXR_CFLAGS = -isystem /usr/include/jxrlib -D__ANSI__ -DDISABLE_PERF_MEASUREMENT

$(XPSOBJ)xpsjxr.$(OBJ): $(XPS2PDF_DIR)/decoding/jpegxr_decoder.c $(XPS2PDF_HEADERS)
	$(XPSCCC) $(XPS2PDF_JXR_CFLAGS) $< $(XPSO_)xpsjxr.$(OBJ)

# ---- resources/
./obj/xps2pdf_remote_dictionaries.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/resources/%.c \
    $(XPS2PDF_HEADERS) $(XPSINCLUDES) $(MAKEDIRS)
	$(XPSCCC) $< $(XPSO_)xps2pdf_$*.$(OBJ)

# ---- structure/
./obj/xps2pdf_document_structure.o ./obj/xps2pdf_structure_parts.o: ./obj/xps2pdf_%.o: \
    $(XPS2PDF_DIR)/structure/%.c $(XPS2PDF_HEADERS) $(XPSINCLUDES) $(MAKEDIRS)
	$(XPSCCC) $< $(XPSO_)xps2pdf_$*.$(OBJ)

./obj/xps2pdf_document_properties.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/structure/%.c \
    $(XPS2PDF_HEADERS) $(arch_h) $(GDEVH) $(gdevpdfx_h) $(gdevpdfo_h) $(string__h) $(MAKEDIRS)
	$(DEVCC) $(C_) $< $(O_)$@

# ---- archival/
./obj/xps2pdf_archival.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/archival/%.c $(XPS2PDF_HEADERS) \
    $(XPSINCLUDES) $(gscms_h) $(MAKEDIRS)
	$(XPSCCC) $< $(XPSO_)xps2pdf_$*.$(OBJ)

# ---- files/
./obj/xps2pdf_memory_files.o ./obj/xps2pdf_package_file.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/files/%.c $(XPS2PDF_HEADERS) \
    $(std_h) $(gp_h) $(gsmemory_h) $(MAKEDIRS)
	$(GLCC) $(O_)$@ $(C_) $<

./obj/xps2pdf_scratch_folder.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/files/%.c $(XPS2PDF_HEADERS) $(MAKEDIRS)
	$(CC_) $(C_) $< $(O_)$@

# ---- layout/
./obj/xps2pdf_page_list.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/layout/%.c $(XPS2PDF_HEADERS) \
    $(MAKEDIRS)
	$(CC_) $(C_) $< $(O_)$@

./obj/xps2pdf_layout.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/layout/%.c $(XPS2PDF_HEADERS) \
    $(XPSINCLUDES) $(gscoord_h) $(gspath_h) $(gspath2_h) $(MAKEDIRS)
	$(XPSCCC) $< $(XPSO_)xps2pdf_$*.$(OBJ)

# ---- images/
./obj/xps2pdf_image_recall.o ./obj/xps2pdf_jpeg_passthrough.o ./obj/xps2pdf_png_palette.o \
./obj/xps2pdf_gray_images.o ./obj/xps2pdf_jpeg_reduction.o: \
    ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/images/%.c $(XPS2PDF_HEADERS) $(XPSINCLUDES) $(MAKEDIRS)
	$(XPSCCC) $< $(XPSO_)xps2pdf_$*.$(OBJ)

./obj/xps2pdf_image_objects.o ./obj/xps2pdf_jpeg_reencoding.o: ./obj/xps2pdf_%.o: \
    $(XPS2PDF_DIR)/images/%.c $(XPS2PDF_HEADERS) \
    $(arch_h) $(GDEVH) $(gxpath_h) $(gzstate_h) $(gdevpdfx_h) $(gdevpdfg_h) $(gdevpdfo_h) $(MAKEDIRS)
	$(DEVCC) $(C_) $< $(O_)$@

./obj/xps2pdf_jpeg_scans.o ./obj/xps2pdf_tiff_passthrough.o ./obj/xps2pdf_jpeg_library.o: \
    ./obj/xps2pdf_%.o: \
    $(XPS2PDF_DIR)/images/%.c $(XPS2PDF_HEADERS) $(MAKEDIRS)
	$(CC_) $(C_) $< $(O_)$@

./obj/xps2pdf_png_passthrough.o ./obj/xps2pdf_flate_rows.o: ./obj/xps2pdf_%.o: \
    $(XPS2PDF_DIR)/images/%.c $(XPS2PDF_HEADERS) $(MAKEDIRS)
	$(GLZCC) $(O_)$@ $(C_) $<

# ---- text/
./obj/xps2pdf_text_caches.o ./obj/xps2pdf_font_copy_memos.o: ./obj/xps2pdf_%.o: \
    $(XPS2PDF_DIR)/text/%.c $(XPS2PDF_HEADERS) $(arch_h) $(GDEVH) $(gxfont_h) $(MAKEDIRS)
	$(DEVCC) $(C_) $< $(O_)$@

# The loop for runs of XPS text repeats the writer's arithmetic on text
# positions, which are floats, so that they come out as the writer's own
# do. GCC 12's vectorizer of straight-line code was seen to take the x and
# y of a position in one pair of doubles and drop their rounding to float
# between two steps, which moved some adjustments by a thousandth: this
# file is compiled without it.
./obj/xps2pdf_text_runs.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/text/%.c $(XPS2PDF_HEADERS) \
    $(math__h) $(gx_h) $(gserrors_h) $(GDEVH) $(gdevpdfx_h) $(gdevpdtf_h) $(gdevpdts_h) $(gdevpdtt_h) $(gdevpdtx_h) \
    $(gsfcmap_h) $(gxfont_h) $(spprint_h) $(string__h) \
    $(gxtext_h) $(gzstate_h) $(MAKEDIRS)
	$(DEVCC) -fno-tree-slp-vectorize $(C_) $< $(O_)$@

./obj/xps2pdf_pdf_numbers.o: ./obj/xps2pdf_%.o: $(XPS2PDF_DIR)/text/%.c $(XPS2PDF_HEADERS) \
    $(math__h) $(string__h) $(MAKEDIRS)
	$(GLCC) $(O_)$@ $(C_) $<

# The engine sources that get insertions from the tables (places.pl in each
# concern folder, fixes.pl): rebuilt when one of our headers changes.
$(DEVOBJ)gdevpdf.$(OBJ) $(DEVOBJ)gdevpdfi.$(OBJ) $(DEVOBJ)gdevpdfm.$(OBJ) $(DEVOBJ)gdevpdte.$(OBJ) $(DEVOBJ)gdevpdts.$(OBJ) $(DEVOBJ)gdevpdtt.$(OBJ) $(DEVOBJ)gxfcopy.$(OBJ) \
    $(PLOBJ)plmain.$(OBJ) $(GLOBJ)szlibe_$(SHARE_ZLIB).$(OBJ) $(GLOBJ)spprint.$(OBJ) \
    $(GLOBJ)gsiorom.$(OBJ) $(GLOBJ)gpmisc.$(OBJ) $(GLOBJ)gp_unifs.$(OBJ) $(GLOBJ)gsmisc.$(OBJ) $(GLOBJ)gspath.$(OBJ) $(XPSOBJ)xpsimage.$(OBJ) $(XPSOBJ)xpsopacity.$(OBJ) \
    $(XPSOBJ)xpsfont.$(OBJ) $(XPSOBJ)xpsttf.$(OBJ) $(XPSOBJ)xpsxml.$(OBJ) $(XPSOBJ)xpscommon.$(OBJ) \
    $(XPSOBJ)xpstile.$(OBJ) $(XPSOBJ)xpsresource.$(OBJ) $(XPSOBJ)xpsanalyze.$(OBJ) \
    $(XPSOBJ)xpsjpeg.$(OBJ) $(XPSOBJ)xpspng.$(OBJ) $(XPSOBJ)xpstiff.$(OBJ) $(XPSOBJ)xpspath.$(OBJ) \
    $(XPSOBJ)xpsglyphs.$(OBJ) $(XPSOBJ)xpsgradient.$(OBJ) $(XPSOBJ)xpszip.$(OBJ) \
    $(XPSOBJ)xpsdoc.$(OBJ) $(XPSOBJ)xpspage.$(OBJ) $(XPSOBJ)xpscolor.$(OBJ) $(XPSOBJ)xpstop.$(OBJ) \
    : $(XPS2PDF_HEADERS)

# The archive, and the libraries it needs at link time.
XPS2PDF_LINK_FILE = $(BINDIR)/xps2pdf-engine-libs.txt
xps2pdf-engine: $(GXPS_A) $(GENCONF_XE) $(xps_tr)
	$(EXP)$(GENCONF_XE) $(xps_tr) -h $(GLGENDIR)$(D)unused.h $(CONFLIBSTR) $(gxps_a_xeld_tr)
	echo $(EXTRALIBS) $(STDLIBS) $$(tr -d '\\' < $(gxps_a_xeld_tr)) > $(XPS2PDF_LINK_FILE).new
	mv $(XPS2PDF_LINK_FILE).new $(XPS2PDF_LINK_FILE)

.PHONY: xps2pdf-engine

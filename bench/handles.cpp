/*
 * Loads three copies of the module that differ in the state of their transliteration plug-in, and
 * measures what opening and closing a handle costs on them. Each copy is first probed with one
 * character, so a wrongly built setup ends the program before anything is timed. The variants then
 * become a list of jobs, followed by glibc and ICU, which are timed in turns and printed against
 * glibc's figure. The position of a job and the text of its name and flags decide how its row is
 * judged.
 */
#include "handles.h"

#include "BIG5_exports.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iconv.h>
#include <unicode/ucnv.h>

namespace bench {

namespace {

constexpr int OPENS = 256; // open+close pairs timed as one run

// Callers can use the result without a check, since a failed open ends the program with the reason
// from errno.
void *open_or_die(const module_api &api, int flags) {
    void *cd = api.open_attr(flags, nullptr);
    if (cd == ICV_MODULE_OPEN_FAILED) {
        fatal(std::string("_icv_open_attr: ") + strerror(errno));
    }
    return cd;
}

// What a handle asking for transliteration writes for U+00E9: "e" when the
// plug-in is there, "?" when it is not.
std::string e_acute(const module_api &api) {
    void *cd = open_or_die(api, CONV_NON_ID_TRANSLIT);
    // U+00E9 as one UCS-2BE unit, high byte first.
    char in[] = {0x00, static_cast<char>(0xE9)};
    char out[8];
    char *in_pos = in;
    char *out_pos = out;
    size_t in_left = sizeof in;
    size_t out_left = sizeof out;
    api.iconv(cd, &in_pos, &in_left, &out_pos, &out_left);
    api.close(cd);
    // The bytes between out and the advanced out_pos are what the module wrote. They are copied
    // before the local buffer goes away.
    return std::string(out, out_pos);
}

plugin_variant load_variant(const std::string &label, const std::string &path, bool present) {
    plugin_variant v;
    v.label = label;
    std::string error;
    if (!load_module(path, &v.api, &error)) {
        fatal(path + ": " + error);
    }
    // The match must be exact, so output other than the expected single character also ends the
    // program. The probe's handle is closed again by now and does not hold the plug-in.
    if (e_acute(v.api) != (present ? "e" : "?")) {
        fatal(path + ": the plug-in is not " + (present ? "present" : "absent"));
    }
    return v;
}

// flags is the text of the table's column, and it also steers the goal: time_open_close judges the
// rows that say "0". The peers leave it empty.
struct timed {
    std::string name, flags;
    std::function<void()> run;
};

// The jobs without transliteration come first, then those with it, then glibc and ICU.
// time_open_close finds glibc as the last but one, so a new job has to go before these two.
std::vector<timed> open_close_jobs(const std::vector<plugin_variant> &variants) {
    std::vector<timed> jobs;
    for (const int flags : {0, CONV_NON_ID_TRANSLIT}) {
        for (const plugin_variant &v : variants) {
            // The lambda holds its own copy of the api and the flags, so it does not refer to the
            // loop variables after they are gone.
            jobs.push_back({"_icv_open_attr+_icv_close, " + v.label,
                            flags == 0 ? "0" : "CONV_NON_ID_TRANSLIT", [api = v.api, flags] {
                                for (int i = 0; i < OPENS; ++i) {
                                    api.close(open_or_die(api, flags));
                                }
                            }});
        }
    }
    jobs.push_back({"glibc iconv_open+iconv_close", "", [] {
                        for (int i = 0; i < OPENS; ++i) {
                            iconv_close(iconv_open("BIG5", "UCS-2BE"));
                        }
                    }});
    jobs.push_back({"ICU ucnv_open+ucnv_close", "", [] {
                        for (int i = 0; i < OPENS; ++i) {
                            // Set anew for each open, because ICU functions do nothing when they
                            // are handed a code that already reports a failure.
                            UErrorCode err = U_ZERO_ERROR;
                            ucnv_close(ucnv_open("big5", &err));
                        }
                    }});
    return jobs;
}

} // namespace

std::vector<plugin_variant> plugin_variants() {
    std::vector<plugin_variant> vs;
    vs.push_back(load_variant("plug-in absent", BENCH_MODULE_WITHOUT_PLUGIN, false));
    vs.push_back(load_variant("plug-in present, held", BENCH_MODULE_WITH_PLUGIN, true));
    // Opened with the transliteration flag, so that this handle keeps the plug-in in use. It has
    // to be attached before the next push_back, after which back() is another variant. The handle
    // closes when the last copy of the variant is gone.
    void *holder = open_or_die(vs.back().api, CONV_NON_ID_TRANSLIT);
    vs.back().holder = std::shared_ptr<void>(holder, vs.back().api.close);
    // Loaded by the check above; no handle holds it while it is timed.
    vs.push_back(load_variant("plug-in present, not held", BENCH_MODULE_NOT_HELD, true));
    return vs;
}

string_converter variant_iconvstr(const plugin_variant &v) {
    string_converter c = module_iconvstr(v.api);
    c.name += ", " + v.label;
    return c;
}

void time_open_close(const std::vector<plugin_variant> &variants, const timing_options &timing) {
    // glibc keeps its BIG5 module loaded while a handle is open, as a
    // framework keeps ours.
    iconv_t glibc_keeper = iconv_open("BIG5", "UCS-2BE");
    if (glibc_keeper == reinterpret_cast<iconv_t>(-1)) {
        fatal(std::string("glibc iconv_open: ") + strerror(errno));
    }
    const std::vector<timed> jobs = open_close_jobs(variants);
    std::vector<std::function<void()>> runs;
    for (const timed &j : jobs) {
        runs.push_back(j.run);
    }
    const std::vector<job_timing> t = time_alternating(runs, timing);
    iconv_close(glibc_keeper);

    // With three variants there are eight jobs and glibc has index 6. The median covers a run of
    // 256 pairs in seconds, so 0.0000256 s comes to 100 ns for one pair.
    const double glibc_ns = t[jobs.size() - 2].median / OPENS * 1e9;
    printf("\nOpen and close of one handle (%d in a run), ns; glibc ÷ this: how many times\n"
           "faster than glibc's iconv_open+iconv_close. Goal without transliteration: at most\n"
           "100 ns with the plug-in present, no slower than glibc with it absent.\n\n",
           OPENS);
    printf("| handle | flags | ns | spread | glibc ÷ this | goal |\n");
    printf("|---|---|--:|--:|--:|---|\n");
    for (size_t i = 0; i < jobs.size(); ++i) {
        const double ns = t[i].median / OPENS * 1e9;
        std::string goal;
        // Rows with transliteration and the peers' rows keep an empty goal.
        if (jobs[i].flags == "0") {
            // The variant is recognised by the word "absent" in its label, which is part of the
            // job's name. Changing that label in plugin_variants would change the goal applied
            // here.
            const bool absent = jobs[i].name.find("absent") != std::string::npos;
            goal = (absent ? ns <= glibc_ns : ns <= 100) ? "met" : "not met";
        }
        // The ratio is above 1 when the row is faster than glibc: 50 ns against 200 ns prints
        // 4.00.
        printf("| %s | %s | %.1f | %.0f%% | %.2f | %s |\n", jobs[i].name.c_str(),
               jobs[i].flags.c_str(), ns, 100 * t[i].spread, glibc_ns / ns, goal.c_str());
    }
}

} // namespace bench

// Times ImageJ's rolling ball, sliding paraboloid and automatic thresholds on one 8-bit TIFF, inside the
// macro so that the JVM's start and the file's loading are left out. The first run of each is a warm-up.
// Argument: "IMAGE RUNS"; prints one line per timed run: "name milliseconds".
arguments = split(getArgument(), " ");
runs = parseInt(arguments[1]);
open(arguments[0]);
original = getImageID();

function timeBackground(name, options) {
  for (attempt = 0; attempt <= runs; attempt++) {
    selectImage(original);
    run("Duplicate...", "title=copy");
    start = getTime();
    run("Subtract Background...", options);
    elapsed = getTime() - start;
    close();
    if (attempt > 0) print(name + " " + elapsed);
  }
}

// A threshold takes a few milliseconds, below getTime's resolution: each run times a batch of calls.
function timeThreshold(name, method) {
  batch = 20;
  selectImage(original);
  for (attempt = 0; attempt <= runs; attempt++) {
    start = getTime();
    for (i = 0; i < batch; i++) setAutoThreshold(method + " dark");
    elapsed = (getTime() - start) / batch;
    if (attempt > 0) print(name + " " + elapsed);
  }
}

timeBackground("ball", "rolling=60");
timeBackground("paraboloid", "rolling=60 sliding");
timeThreshold("otsu", "Otsu");
timeThreshold("triangle", "Triangle");
timeThreshold("isodata", "IsoData");
timeThreshold("li", "Li");

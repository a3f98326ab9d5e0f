// Reports the time from navigation start until three.js is evaluated.
import * as THREE from "./three.module.js";
document.title = "result:" + (THREE.REVISION ? performance.now() : -1);
